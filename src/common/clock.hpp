#pragma once
// The engine thread's clock seam: wall time in epoch milliseconds (data: sample
// times, token expiry, server offsets), a monotonic time in milliseconds (all
// waiting and pacing) and blocking waits. Tests use FakeClock, whose waits
// only move its time forward.
#include <cstdint>
#include <functional>
#include <mutex>

namespace kelvora::common {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t now_ms() = 0;
  // Milliseconds since an arbitrary start; never steps, whatever the wall clock does.
  virtual int64_t mono_ms() = 0;
  // Like mono_ms, but it also counts while the machine is suspended: the wall
  // clock's lead over it changes only when the wall clock is set.
  virtual int64_t boot_ms() { return mono_ms(); }
  virtual void sleep_ms(int64_t ms) = 0;
};

class SystemClock final : public Clock {
 public:
  int64_t now_ms() override;
  int64_t mono_ms() override;
  int64_t boot_ms() override;
  void sleep_ms(int64_t ms) override;
};

class FakeClock final : public Clock {
 public:
  static constexpr int64_t MONO_START_MS = 1'000'000;

  explicit FakeClock(int64_t start_ms = 1'700'000'000'000, int64_t mono_start_ms = MONO_START_MS)
      : now_(start_ms), mono_(mono_start_ms) {}
  int64_t now_ms() override;
  int64_t mono_ms() override;
  int64_t boot_ms() override;
  void sleep_ms(int64_t ms) override;  // advances both times, returns at once
  void advance(int64_t ms);            // both times
  void set(int64_t ms);                // the wall time only
  void step_wall(int64_t ms);          // the wall time only, by `ms` (negative: back)
  void suspend(int64_t ms);            // the wall and boot times, not the monotonic one
  int64_t slept_ms() const;            // total of all sleeps so far

 private:
  mutable std::mutex mutex_;
  int64_t now_;
  int64_t mono_;
  int64_t suspended_ = 0;
  int64_t slept_ = 0;
};

// Sleeps `ms` in short slices and stops early once `interrupted` says so;
// false when it stopped early. A null `interrupted` sleeps the whole time.
bool sleep_unless(Clock& clock, int64_t ms, const std::function<bool()>& interrupted);

}  // namespace kelvora::common
