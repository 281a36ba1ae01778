#pragma once
// The sampler's clocks and pause on POSIX.
#include <chrono>

#include "tracker/sampler_platform.hpp"

namespace kelvora::tracker::linux_x11 {

WallTime posix_wall_now();            // CLOCK_REALTIME
MonotonicTime posix_monotonic_now();  // CLOCK_MONOTONIC: stands still while the computer sleeps
// One nanosleep on CLOCK_MONOTONIC; returns the time left when a signal cut it short.
std::chrono::nanoseconds posix_sleep_for(std::chrono::nanoseconds duration);

}  // namespace kelvora::tracker::linux_x11
