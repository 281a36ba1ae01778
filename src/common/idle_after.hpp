#pragma once
// How long without keyboard or pointer input turns any state into idle. The
// idle override counts with it, and the idle chip's text is written from it.
#include <chrono>

namespace kelvora::common {

inline constexpr std::chrono::minutes IDLE_AFTER{3};

}  // namespace kelvora::common
