#pragma once
// The timing constants shared by the idle override and the timeline merge.
#include <cstdint>

namespace kelvora::session {

struct TimelineSettings {
  double idleAfterSec = 180;  // this long without input turns any state into idle
  int64_t maxGapMs = 5000;    // a longer pause between samples breaks the timeline
};

inline constexpr TimelineSettings TIMELINE_SETTINGS{};

}  // namespace kelvora::session
