#include "screens/screen_input_json.hpp"

#include <cmath>
#include <limits>

namespace kelvora::screens {
namespace {

// The members of one JSON object, read with the first error kept.
class Fields {
 public:
  Fields(const Json& object, std::string where) : object_(object), where_(std::move(where)) {
    if (!object_.is_object()) fail("", "must be an object");
  }

  std::optional<std::string> optionalText(const char* key) {
    const Json* m = member(key);
    if (!m) return std::nullopt;
    if (!m->is_string()) return fail(key, "must be a string or null"), std::nullopt;
    return m->get<std::string>();
  }

  std::string text(const char* key) {
    const Json* m = member(key);
    if (!m || !m->is_string()) return fail(key, "must be a string"), std::string();
    return m->get<std::string>();
  }

  double number(const char* key) {
    const Json* m = member(key);
    if (!m || !m->is_number()) return fail(key, "must be a number"), 0.0;
    return m->get<double>();
  }

  std::optional<bool> optionalBoolean(const char* key) {
    const Json* m = member(key);
    if (!m) return std::nullopt;
    if (!m->is_boolean()) return fail(key, "must be true, false or null"), std::nullopt;
    return m->get<bool>();
  }

  // The member when it is present and not null.
  const Json* member(const char* key) const {
    if (!object_.is_object()) return nullptr;
    const auto it = object_.find(key);
    return it == object_.end() || it->is_null() ? nullptr : &*it;
  }

  std::string path(const char* key) const { return where_.empty() ? key : where_ + "." + key; }

  // A nested object's reading: its value, its error kept when it is the first.
  template <typename T>
  std::optional<T> keep(common::Result<T> nested) {
    if (nested) return std::move(nested).value();
    if (error_.empty()) error_ = nested.error().message;
    return std::nullopt;
  }

  // What was read, or the first error.
  template <typename T>
  common::Result<T> result(T value) const {
    if (!error_.empty()) return common::failure(error_);
    return value;
  }

 private:
  void fail(const char* key, const char* what) {
    if (error_.empty())
      error_ = (key[0] ? path(key) : where_.empty() ? "input" : where_) + " " + what;
  }

  const Json& object_;
  std::string where_;
  std::string error_;
};

common::Result<StateTotals> totalsFrom(const Json& json, const std::string& where) {
  Fields f(json, where);
  StateTotals t;
  t.work = f.number("work");
  t.neutral = f.number("neutral");
  t.distract = f.number("distract");
  t.unknown = f.number("unknown");
  t.idle = f.number("idle");
  return f.result(t);
}

common::Result<NowActivity> nowFrom(const Json& json, const std::string& where) {
  Fields f(json, where);
  NowActivity now;
  now.appName = f.text("appName");
  now.domain = f.optionalText("domain");
  now.state = f.text("state");
  return f.result(std::move(now));
}

common::Result<SessionView> sessionFrom(const Json& json, const std::string& where) {
  Fields f(json, where);
  SessionView session;
  session.leftSec = f.number("leftSec");
  if (const Json* now = f.member("now")) session.now = f.keep(nowFrom(*now, f.path("now")));
  session.totals =
      f.keep(totalsFrom(f.member("totals") ? *f.member("totals") : Json(), f.path("totals")))
          .value_or(StateTotals{});
  return f.result(std::move(session));
}

common::Result<link::PairingCode> pairingFrom(const Json& json, const std::string& where) {
  Fields f(json, where);
  link::PairingCode pairing;
  pairing.code = f.text("code");
  pairing.secret = f.optionalText("secret").value_or("");
  pairing.expiresAt = millisecondsFrom(f.number("expiresAt"));
  return f.result(std::move(pairing));
}

}  // namespace

int64_t millisecondsFrom(double value) {
  constexpr double LIMIT = 9223372036854775807.0;  // rounds to 2^63
  if (std::isnan(value)) return 0;
  if (value >= LIMIT) return std::numeric_limits<int64_t>::max();
  if (value <= -LIMIT) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

common::Result<StateTotals> readStateTotals(const Json& json) { return totalsFrom(json, ""); }

common::Result<PairingScreenInput> readPairingScreenInput(const Json& json) {
  Fields f(json, "");
  PairingScreenInput input;
  if (const Json* pairing = f.member("pairing"))
    input.pairing = f.keep(pairingFrom(*pairing, "pairing"));
  input.error = f.optionalText("error");
  input.nowMs = millisecondsFrom(f.number("now"));
  input.requesting = f.optionalBoolean("requesting").value_or(false);
  if (f.member("failedAt")) input.failedAtMs = millisecondsFrom(f.number("failedAt"));
  return f.result(std::move(input));
}

common::Result<LinkedScreenInput> readLinkedScreenInput(const Json& json) {
  Fields f(json, "");
  LinkedScreenInput input;
  input.account = f.text("account");
  input.platform = f.text("platform");
  if (const Json* session = f.member("session"))
    input.session = f.keep(sessionFrom(*session, "session"));
  input.error = f.optionalText("error");
  input.autostart = f.optionalBoolean("autostart");
  input.accessibility = f.optionalBoolean("accessibility");
  input.trackingNotice = f.optionalText("trackingNotice");
  input.autostartHint = f.optionalText("autostartHint");
  return f.result(std::move(input));
}

}  // namespace kelvora::screens
