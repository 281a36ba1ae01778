#pragma once
// A timeline segment in the form push_desktop_segments takes: its times
// moved onto the server clock and written as ISO-8601 UTC texts.
#include <cstdint>
#include <vector>

#include "common/json.hpp"
#include "session/timeline.hpp"

namespace kelvora::session {

// The instant `localMs` + `offsetMs` in whole epoch milliseconds, any
// fraction dropped (rounded down, also below zero). A non-finite offset
// counts as 0; the result saturates at the 64-bit range.
int64_t serverInstantMs(int64_t localMs, double offsetMs);

// A segment already moved onto the server clock (epoch ms): what a push
// sends, and what stays to be sent again until the backend accepts it.
struct ServerSegment {
  int64_t startAt = 0;
  int64_t endAt = 0;
  ActivityState state = ActivityState::unknown;
  friend bool operator==(const ServerSegment&, const ServerSegment&) = default;
};

ServerSegment serverSegment(const Segment& segment, double offsetMs);

// {"start_at", "end_at", "state"}.
Json pushedSegment(const ServerSegment& segment);
Json pushedSegment(const Segment& segment, double offsetMs);
Json pushedSegments(const std::vector<ServerSegment>& segments);

}  // namespace kelvora::session
