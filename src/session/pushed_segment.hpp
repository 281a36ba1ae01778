#pragma once
// A timeline segment in the form push_desktop_segments takes: its times
// moved onto the server clock and written as ISO-8601 UTC texts.
#include <cstdint>

#include "common/json.hpp"
#include "session/timeline.hpp"

namespace kelvora::session {

// The instant `localMs` + `offsetMs` in whole epoch milliseconds, any
// fraction dropped (rounded down, also below zero). A non-finite offset
// counts as 0; the result saturates at the 64-bit range.
int64_t serverInstantMs(int64_t localMs, double offsetMs);

// {"start_at", "end_at", "state"}.
Json pushedSegment(const Segment& segment, double offsetMs);

}  // namespace kelvora::session
