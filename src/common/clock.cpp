#include "common/clock.hpp"

#include <chrono>
#include <thread>

namespace kelvora::common {

int64_t SystemClock::now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void SystemClock::sleep_ms(int64_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int64_t FakeClock::now_ms() {
  std::lock_guard lock(mutex_);
  return now_;
}

void FakeClock::sleep_ms(int64_t ms) {
  std::lock_guard lock(mutex_);
  if (ms > 0) {
    now_ += ms;
    slept_ += ms;
  }
}

void FakeClock::advance(int64_t ms) {
  std::lock_guard lock(mutex_);
  now_ += ms;
}

void FakeClock::set(int64_t ms) {
  std::lock_guard lock(mutex_);
  now_ = ms;
}

int64_t FakeClock::slept_ms() const {
  std::lock_guard lock(mutex_);
  return slept_;
}

}  // namespace kelvora::common
