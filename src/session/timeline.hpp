#pragma once
// The timeline merge: classified samples become a short list of segments,
// each a stretch of sampler-clock time in one activity state.
#include <cstdint>
#include <vector>

#include "session/activity_state.hpp"
#include "session/timeline_settings.hpp"

namespace kelvora::session {

// Epoch milliseconds on the sampler's clock; startTs <= endTs.
struct Segment {
  int64_t startTs = 0;
  int64_t endTs = 0;
  ActivityState state = ActivityState::unknown;
  friend bool operator==(const Segment&, const Segment&) = default;
};

struct ClassifiedPoint {
  int64_t ts = 0;
  ActivityState state = ActivityState::unknown;
  friend bool operator==(const ClassifiedPoint&, const ClassifiedPoint&) = default;
};

// The timeline `segments` with `point` folded in, as a new list; `segments`
// itself is never changed. In order, the first that applies:
//  1. empty list, or a pause longer than maxGapMs after the last segment's end:
//     a new zero-length segment at point.ts;
//  2. point.ts at or before the last segment's end: the point is dropped;
//  3. same state as the last segment: that segment now ends at point.ts;
//  4. a new segment from the last segment's end to point.ts in the new state.
std::vector<Segment> mergeSample(const std::vector<Segment>& segments, ClassifiedPoint point,
                                 const TimelineSettings& settings = TIMELINE_SETTINGS);

}  // namespace kelvora::session
