#include "session/pushed_segment.hpp"

#include <cmath>
#include <limits>

#include "common/iso_time.hpp"

namespace kelvora::session {
namespace {

// floor(local + offset) == local + floor(offset) for a whole `local`, which
// keeps the sum exact where a double could not hold it.
int64_t whole_offset_ms(double offsetMs) {
  if (!std::isfinite(offsetMs)) return 0;
  constexpr double limit = 9.0e18;  // inside the int64 range
  const double whole = std::floor(offsetMs);
  if (whole >= limit) return static_cast<int64_t>(limit);
  if (whole <= -limit) return -static_cast<int64_t>(limit);
  return static_cast<int64_t>(whole);
}

}  // namespace

int64_t serverInstantMs(int64_t localMs, double offsetMs) {
  int64_t sum = 0;
  if (__builtin_add_overflow(localMs, whole_offset_ms(offsetMs), &sum))
    return localMs > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return sum;
}

ServerSegment serverSegment(const Segment& segment, double offsetMs) {
  return {serverInstantMs(segment.startTs, offsetMs), serverInstantMs(segment.endTs, offsetMs),
          segment.state};
}

Json pushedSegment(const ServerSegment& segment) {
  return {{"start_at", common::format_iso_utc_ms(segment.startAt)},
          {"end_at", common::format_iso_utc_ms(segment.endAt)},
          {"state", std::string(stateText(segment.state))}};
}

Json pushedSegment(const Segment& segment, double offsetMs) {
  return pushedSegment(serverSegment(segment, offsetMs));
}

Json pushedSegments(const std::vector<ServerSegment>& segments) {
  Json list = Json::array();
  for (const ServerSegment& segment : segments) list.push_back(pushedSegment(segment));
  return list;
}

}  // namespace kelvora::session
