#include "tracker/linux/posix_clock.hpp"

#include <cerrno>
#include <ctime>

namespace kelvora::tracker::linux_desktop {
namespace {

constexpr long NANOS_PER_SECOND = 1'000'000'000;

std::chrono::nanoseconds to_duration(const timespec& t) {
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

}  // namespace

WallTime posix_wall_now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return {static_cast<int64_t>(now.tv_sec), static_cast<int64_t>(now.tv_nsec)};
}

MonotonicTime posix_monotonic_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return to_duration(now);
}

std::chrono::nanoseconds posix_sleep_for(std::chrono::nanoseconds duration) {
  if (duration <= std::chrono::nanoseconds::zero()) return std::chrono::nanoseconds::zero();
  const timespec request{static_cast<time_t>(duration.count() / NANOS_PER_SECOND),
                         static_cast<long>(duration.count() % NANOS_PER_SECOND)};
  timespec left{};
  if (clock_nanosleep(CLOCK_MONOTONIC, 0, &request, &left) == EINTR) return to_duration(left);
  return std::chrono::nanoseconds::zero();
}

}  // namespace kelvora::tracker::linux_desktop
