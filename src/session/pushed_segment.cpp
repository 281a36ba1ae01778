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
  constexpr double LIMIT = 9.0e18;  // inside the int64 range
  const double whole = std::floor(offsetMs);
  if (whole >= LIMIT) return static_cast<int64_t>(LIMIT);
  if (whole <= -LIMIT) return -static_cast<int64_t>(LIMIT);
  return static_cast<int64_t>(whole);
}

}  // namespace

int64_t server_instant_ms(int64_t local_ms, double offsetMs) {
  int64_t sum = 0;
  if (__builtin_add_overflow(local_ms, whole_offset_ms(offsetMs), &sum))
    return local_ms > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return sum;
}

ServerSegment server_segment(const Segment& segment, double offsetMs) {
  return {server_instant_ms(segment.startTs, offsetMs), server_instant_ms(segment.endTs, offsetMs),
          segment.state};
}

Json pushed_segment(const ServerSegment& segment) {
  return {{"start_at", common::format_iso_utc_ms(segment.start_at)},
          {"end_at", common::format_iso_utc_ms(segment.end_at)},
          {"state", std::string(state_text(segment.state))}};
}

Json pushed_segment(const Segment& segment, double offsetMs) {
  return pushed_segment(server_segment(segment, offsetMs));
}

Json pushed_segments(const std::vector<ServerSegment>& segments) {
  Json list = Json::array();
  for (const ServerSegment& segment : segments) list.push_back(pushed_segment(segment));
  return list;
}

}  // namespace kelvora::session
