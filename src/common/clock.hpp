#pragma once
// The page thread's clock seam: wall time in epoch milliseconds and blocking
// waits. Tests use FakeClock, whose waits only move its time forward.
#include <cstdint>
#include <mutex>

namespace kelvora::common {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t now_ms() = 0;
  virtual void sleep_ms(int64_t ms) = 0;
};

class SystemClock final : public Clock {
 public:
  int64_t now_ms() override;
  void sleep_ms(int64_t ms) override;
};

class FakeClock final : public Clock {
 public:
  explicit FakeClock(int64_t start_ms = 1'700'000'000'000) : now_(start_ms) {}
  int64_t now_ms() override;
  void sleep_ms(int64_t ms) override;  // advances the time, returns at once
  void advance(int64_t ms);
  void set(int64_t ms);
  int64_t slept_ms() const;  // total of all sleeps so far

 private:
  mutable std::mutex mutex_;
  int64_t now_;
  int64_t slept_ = 0;
};

}  // namespace kelvora::common
