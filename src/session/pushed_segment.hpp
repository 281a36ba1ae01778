#pragma once
// A timeline segment in the form push_desktop_segments takes: its times
// moved onto the server clock and written as ISO-8601 UTC texts.
#include <cstdint>
#include <vector>

#include "common/json.hpp"
#include "session/timeline.hpp"

namespace kelvora::session {

// The instant `local_ms` + `offsetMs` in whole epoch milliseconds, any
// fraction dropped (rounded down, also below zero). A non-finite offset
// counts as 0; the result saturates at the 64-bit range.
int64_t server_instant_ms(int64_t local_ms, double offsetMs);

// A segment already moved onto the server clock (epoch ms): what a push
// sends, and what stays to be sent again until the backend accepts it.
struct ServerSegment {
  int64_t start_at = 0;
  int64_t end_at = 0;
  ActivityState state = ActivityState::unknown;
  friend bool operator==(const ServerSegment&, const ServerSegment&) = default;
};

ServerSegment server_segment(const Segment& segment, double offsetMs);

// {"start_at", "end_at", "state"}.
Json pushed_segment(const ServerSegment& segment);
Json pushed_segment(const Segment& segment, double offsetMs);
Json pushed_segments(const std::vector<ServerSegment>& segments);

}  // namespace kelvora::session
