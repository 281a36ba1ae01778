#pragma once
// The linked screen's card while a session is recorded.
#include "common/json.hpp"
#include "screens/screen_inputs.hpp"

namespace kelvora::screens {

// Time left, the state chip ("Starting..." before the first sample), the
// "Now:" line and the totals block.
Json sessionCard(const SessionView& session);

}  // namespace kelvora::screens
