#pragma once
// The screens' inputs read from JSON, for the command-line tools.
//   pairing: {"pairing": {"code", "secret", "expiresAt"} or null, "error": text or null, "now": ms,
//            "requesting": bool or null, "failedAt": ms or null}
//   linked:  {"account", "platform", "session": {"leftSec", "now": {"appName", "domain",
//            "state"} or null, "totals": {...}} or null, "error", "autostart": bool or null,
//            "accessibility": bool or null, "trackingNotice": text or null,
//            "autostartHint": text or null}
//   totals:  {"work", "neutral", "distract", "unknown", "idle"}, all numbers
// A member that is absent counts as null; a member of the wrong kind is an error.
#include <optional>
#include <string>

#include "common/json.hpp"
#include "common/result.hpp"
#include "screens/screen_inputs.hpp"

namespace kelvora::screens {

// Each answers the input, or the first member that is wrong and why.
common::Result<StateTotals> read_state_totals(const Json& json);
common::Result<PairingScreenInput> read_pairing_screen_input(const Json& json);
common::Result<LinkedScreenInput> read_linked_screen_input(const Json& json);

// A JSON number as whole milliseconds: truncated, saturated at the int64 range.
int64_t milliseconds_from(double value);

}  // namespace kelvora::screens
