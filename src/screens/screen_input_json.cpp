#include "screens/screen_input_json.hpp"

#include <cmath>
#include <limits>

namespace kelvora::screens {
namespace {

// The members of one JSON object, read with the first error kept.
class Fields {
 public:
  Fields(const Json& object, std::string where, std::string& error)
      : object_(object), where_(std::move(where)), error_(error) {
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
  bool failed() const { return !error_.empty(); }

 private:
  void fail(const char* key, const char* what) {
    if (error_.empty())
      error_ = (key[0] ? path(key) : where_.empty() ? "input" : where_) + " " + what;
  }

  const Json& object_;
  std::string where_;
  std::string& error_;
};

StateTotals totalsFrom(const Json& json, const std::string& where, std::string& error) {
  Fields f(json, where, error);
  StateTotals t;
  t.work = f.number("work");
  t.neutral = f.number("neutral");
  t.distract = f.number("distract");
  t.unknown = f.number("unknown");
  t.idle = f.number("idle");
  return t;
}

NowActivity nowFrom(const Json& json, const std::string& where, std::string& error) {
  Fields f(json, where, error);
  NowActivity now;
  now.appName = f.text("appName");
  now.domain = f.optionalText("domain");
  now.state = f.text("state");
  return now;
}

SessionView sessionFrom(const Json& json, const std::string& where, std::string& error) {
  Fields f(json, where, error);
  SessionView session;
  session.leftSec = f.number("leftSec");
  if (const Json* now = f.member("now")) session.now = nowFrom(*now, f.path("now"), error);
  session.totals =
      totalsFrom(f.member("totals") ? *f.member("totals") : Json(), f.path("totals"), error);
  return session;
}

link::PairingCode pairingFrom(const Json& json, const std::string& where, std::string& error) {
  Fields f(json, where, error);
  link::PairingCode pairing;
  pairing.code = f.text("code");
  pairing.secret = f.optionalText("secret").value_or("");
  pairing.expiresAt = millisecondsFrom(f.number("expiresAt"));
  return pairing;
}

template <typename T>
Parsed<T> result(T value, std::string error) {
  if (!error.empty()) return {std::nullopt, std::move(error)};
  return {std::move(value), {}};
}

}  // namespace

int64_t millisecondsFrom(double value) {
  constexpr double LIMIT = 9223372036854775807.0;  // rounds to 2^63
  if (std::isnan(value)) return 0;
  if (value >= LIMIT) return std::numeric_limits<int64_t>::max();
  if (value <= -LIMIT) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

Parsed<StateTotals> readStateTotals(const Json& json) {
  std::string error;
  StateTotals totals = totalsFrom(json, "", error);
  return result(totals, std::move(error));
}

Parsed<PairingScreenInput> readPairingScreenInput(const Json& json) {
  std::string error;
  Fields f(json, "", error);
  PairingScreenInput input;
  if (const Json* pairing = f.member("pairing"))
    input.pairing = pairingFrom(*pairing, "pairing", error);
  input.error = f.optionalText("error");
  input.nowMs = millisecondsFrom(f.number("now"));
  return result(std::move(input), std::move(error));
}

Parsed<LinkedScreenInput> readLinkedScreenInput(const Json& json) {
  std::string error;
  Fields f(json, "", error);
  LinkedScreenInput input;
  input.account = f.text("account");
  input.platform = f.text("platform");
  if (const Json* session = f.member("session"))
    input.session = sessionFrom(*session, "session", error);
  input.error = f.optionalText("error");
  input.autostart = f.optionalBoolean("autostart");
  input.accessibility = f.optionalBoolean("accessibility");
  input.trackingNotice = f.optionalText("trackingNotice");
  return result(std::move(input), std::move(error));
}

}  // namespace kelvora::screens
