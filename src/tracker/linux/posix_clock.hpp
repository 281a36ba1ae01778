#pragma once
// The sampler's clocks and pause on POSIX.
#include <chrono>

#include "tracker/sampler_sources.hpp"

namespace kelvora::tracker::linux_desktop {

WallTime posix_wall_now();            // CLOCK_REALTIME
MonotonicTime posix_monotonic_now();  // CLOCK_MONOTONIC: stands still while the computer sleeps
// One nanosleep on CLOCK_MONOTONIC; returns the time left when a signal cut it short.
std::chrono::nanoseconds posix_sleep_for(std::chrono::nanoseconds duration);

// The sampler's clock on every Linux desktop.
class PosixClock final : public SamplerClock {
 public:
  WallTime wall_now() override { return posix_wall_now(); }
  MonotonicTime monotonic_now() override { return posix_monotonic_now(); }
  std::chrono::nanoseconds sleep_for(std::chrono::nanoseconds duration) override {
    return posix_sleep_for(duration);
  }
};

}  // namespace kelvora::tracker::linux_desktop
