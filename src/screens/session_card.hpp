#pragma once
// The linked screen's card while a session is recorded.
#include "common/json.hpp"
#include "screens/screen_inputs.hpp"

namespace kelvora::screens {

// Time left, the state chip ("Starting..." before the first sample, or
// TEXT_NOT_RECORDING_YET when the desktop lets no sample through yet: the
// screen says why beside it), the "Now:" line and the totals block.
Json session_card(const SessionView& session, bool held_up_by_the_desktop = false);

inline constexpr const char* TEXT_NOT_RECORDING_YET = "Not recording yet";

}  // namespace kelvora::screens
