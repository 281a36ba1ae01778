#pragma once
// The screens' inputs read from JSON, for the command-line tools.
//   pairing: {"pairing": {"code", "secret", "expiresAt"} or null, "error": text or null, "now": ms}
//   linked:  {"account", "platform", "session": {"leftSec", "now": {"appName", "domain",
//            "state"} or null, "totals": {...}} or null, "error", "autostart": bool or null,
//            "accessibility": bool or null, "trackingNotice": text or null}
//   totals:  {"work", "neutral", "distract", "unknown", "idle"}, all numbers
// A member that is absent counts as null; a member of the wrong kind is an error.
#include <optional>
#include <string>

#include "common/json.hpp"
#include "screens/screen_inputs.hpp"

namespace kelvora::screens {

template <typename T>
struct Parsed {
  std::optional<T> value;
  std::string error;  // why there is no value
};

Parsed<StateTotals> readStateTotals(const Json& json);
Parsed<PairingScreenInput> readPairingScreenInput(const Json& json);
Parsed<LinkedScreenInput> readLinkedScreenInput(const Json& json);

// A JSON number as whole milliseconds: truncated, saturated at the int64 range.
int64_t millisecondsFrom(double value);

}  // namespace kelvora::screens
