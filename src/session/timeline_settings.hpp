#pragma once
// The timing constants shared by the idle override and the timeline merge.
#include <chrono>
#include <cstdint>

#include "common/timings.hpp"

namespace kelvora::session {

struct TimelineSettings {
  // this long without input turns any state into idle
  double idleAfterSec = std::chrono::duration<double>(common::IDLE_AFTER).count();
  int64_t maxGapMs = common::to_ms(common::MAX_SAMPLE_GAP);  // a longer pause breaks the timeline
};

inline constexpr TimelineSettings TIMELINE_SETTINGS{};

}  // namespace kelvora::session
