#include "common/clock.hpp"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "common/timings.hpp"

namespace kelvora::common {

int64_t SystemClock::now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t SystemClock::mono_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t SystemClock::boot_ms() {
  timespec now{};
  if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return mono_ms();
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void SystemClock::sleep_ms(int64_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int64_t FakeClock::now_ms() {
  std::lock_guard lock(mutex_);
  return now_;
}

int64_t FakeClock::mono_ms() {
  std::lock_guard lock(mutex_);
  return mono_;
}

int64_t FakeClock::boot_ms() {
  std::lock_guard lock(mutex_);
  return mono_ + suspended_;
}

void FakeClock::suspend(int64_t ms) {
  std::lock_guard lock(mutex_);
  now_ += ms;
  suspended_ += ms;
}

void FakeClock::sleep_ms(int64_t ms) {
  std::lock_guard lock(mutex_);
  if (ms > 0) {
    now_ += ms;
    mono_ += ms;
    slept_ += ms;
  }
}

void FakeClock::advance(int64_t ms) {
  std::lock_guard lock(mutex_);
  now_ += ms;
  mono_ += ms;
}

void FakeClock::set(int64_t ms) {
  std::lock_guard lock(mutex_);
  now_ = ms;
}

void FakeClock::step_wall(int64_t ms) {
  std::lock_guard lock(mutex_);
  now_ += ms;
}

int64_t FakeClock::slept_ms() const {
  std::lock_guard lock(mutex_);
  return slept_;
}

bool sleep_unless(Clock& clock, int64_t ms, const std::function<bool()>& interrupted) {
  if (!interrupted) {
    clock.sleep_ms(ms);
    return true;
  }
  const int64_t end = clock.mono_ms() + ms;
  for (;;) {
    if (interrupted()) return false;
    const int64_t left = end - clock.mono_ms();
    if (left <= 0) return true;
    clock.sleep_ms(std::min(left, to_ms(CLOCK_SLEEP_SLICE)));
  }
}

}  // namespace kelvora::common
