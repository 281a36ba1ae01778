#include "session/timeline.hpp"

namespace kelvora::session {
namespace {

// Whether `to` - `from` > `limit`, exact for every pair of 64-bit times: a
// difference outside the 64-bit range lies beyond every limit on its side.
bool exceeds(int64_t from, int64_t to, int64_t limit) {
  int64_t difference = 0;
  if (__builtin_sub_overflow(to, from, &difference)) return to > from;
  return difference > limit;
}

}  // namespace

std::vector<Segment> mergeSample(const std::vector<Segment>& segments, ClassifiedPoint point,
                                 const TimelineSettings& settings) {
  std::vector<Segment> merged;
  merged.reserve(segments.size() + 1);  // room for an appended segment without a second copy
  merged.assign(segments.begin(), segments.end());
  if (merged.empty() || exceeds(merged.back().endTs, point.ts, settings.maxGapMs)) {
    merged.push_back({point.ts, point.ts, point.state});
    return merged;
  }
  Segment& last = merged.back();
  if (point.ts <= last.endTs) return merged;
  if (last.state == point.state) {
    last.endTs = point.ts;
    return merged;
  }
  const int64_t previous_end = last.endTs;
  merged.push_back({previous_end, point.ts, point.state});
  return merged;
}

}  // namespace kelvora::session
