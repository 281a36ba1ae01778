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

  std::optional<std::string> optional_text(const char* key) {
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

  std::optional<bool> optional_boolean(const char* key) {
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

common::Result<StateTotals> totals_from(const Json& json, const std::string& where) {
  Fields f(json, where);
  StateTotals t;
  t.work = f.number("work");
  t.neutral = f.number("neutral");
  t.distract = f.number("distract");
  t.unknown = f.number("unknown");
  t.idle = f.number("idle");
  return f.result(t);
}

common::Result<NowActivity> now_from(const Json& json, const std::string& where) {
  Fields f(json, where);
  NowActivity now;
  now.appName = f.text("appName");
  now.domain = f.optional_text("domain");
  now.state = f.text("state");
  return f.result(std::move(now));
}

common::Result<SessionView> session_from(const Json& json, const std::string& where) {
  Fields f(json, where);
  SessionView session;
  session.leftSec = f.number("leftSec");
  if (const Json* now = f.member("now")) session.now = f.keep(now_from(*now, f.path("now")));
  session.totals =
      f.keep(totals_from(f.member("totals") ? *f.member("totals") : Json(), f.path("totals")))
          .value_or(StateTotals{});
  return f.result(std::move(session));
}

common::Result<link::PairingCode> pairing_from(const Json& json, const std::string& where) {
  Fields f(json, where);
  link::PairingCode pairing;
  pairing.code = f.text("code");
  pairing.secret = f.optional_text("secret").value_or("");
  pairing.expiresAt = milliseconds_from(f.number("expiresAt"));
  return f.result(std::move(pairing));
}

}  // namespace

int64_t milliseconds_from(double value) {
  constexpr double LIMIT = 9223372036854775807.0;  // rounds to 2^63
  if (std::isnan(value)) return 0;
  if (value >= LIMIT) return std::numeric_limits<int64_t>::max();
  if (value <= -LIMIT) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

common::Result<StateTotals> read_state_totals(const Json& json) { return totals_from(json, ""); }

common::Result<PairingScreenInput> read_pairing_screen_input(const Json& json) {
  Fields f(json, "");
  PairingScreenInput input;
  if (const Json* pairing = f.member("pairing"))
    input.pairing = f.keep(pairing_from(*pairing, "pairing"));
  input.error = f.optional_text("error");
  input.now_ms = milliseconds_from(f.number("now"));
  input.requesting = f.optional_boolean("requesting").value_or(false);
  if (f.member("failedAt")) input.failed_at_ms = milliseconds_from(f.number("failedAt"));
  return f.result(std::move(input));
}

common::Result<LinkedScreenInput> read_linked_screen_input(const Json& json) {
  Fields f(json, "");
  LinkedScreenInput input;
  input.account = f.text("account");
  input.platform = f.text("platform");
  if (const Json* session = f.member("session"))
    input.session = f.keep(session_from(*session, "session"));
  input.error = f.optional_text("error");
  input.autostart = f.optional_boolean("autostart");
  input.accessibility = f.optional_boolean("accessibility");
  input.tracking_notice = f.optional_text("trackingNotice");
  input.autostart_hint = f.optional_text("autostartHint");
  return f.result(std::move(input));
}

}  // namespace kelvora::screens
