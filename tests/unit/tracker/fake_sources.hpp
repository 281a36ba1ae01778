#pragma once
// Scripted fakes of the sampler's sources, one per seam, sharing one record
// of the calls they saw. The fake clock's sleeps only move its clocks
// forward, so loops over many ticks run at once. Thread-safe, so a test can
// watch a sampler thread that uses them.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tracker/sampler_sources.hpp"
#include "tracker/script_address_source.hpp"

namespace kelvora::tracker::testing {

using namespace std::chrono_literals;

// The calls in the order the fakes saw them, and the tick count (one tick
// per frontmost_app call).
class FakeLog {
 public:
  void record(const char* call) {
    const std::lock_guard lock(mutex_);
    calls_.push_back(call);
  }
  int next_tick() {
    const std::lock_guard lock(mutex_);
    return ++ticks_;
  }
  int ticks() const {
    const std::lock_guard lock(mutex_);
    return ticks_;
  }
  std::vector<std::string> calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  int ticks_ = 0;
  std::vector<std::string> calls_;
};

class FakeClock final : public SamplerClock {
 public:
  // Given the requested duration, returns the time left (zero: full sleep).
  using SleepFn = std::function<std::chrono::nanoseconds(std::chrono::nanoseconds)>;

  explicit FakeClock(FakeLog& log) : log_(log) {}

  SleepFn sleep = [](std::chrono::nanoseconds) { return 0ns; };
  // Called after every sleep with the number of sleeps so far.
  std::function<void(int)> after_sleep = [](int) {};

  WallTime wall_now() override {
    log_.record("wall");
    const std::lock_guard lock(mutex_);
    return wall_;
  }

  MonotonicTime monotonic_now() override {
    const std::lock_guard lock(mutex_);
    return monotonic_;
  }

  std::chrono::nanoseconds sleep_for(std::chrono::nanoseconds duration) override {
    log_.record("sleep");
    const std::chrono::nanoseconds left = sleep(duration);
    advance(duration - left);
    int count = 0;
    {
      const std::lock_guard lock(mutex_);
      sleeps_.push_back(duration);
      count = static_cast<int>(sleeps_.size());
    }
    after_sleep(count);
    return left;
  }

  void advance(std::chrono::nanoseconds by) {
    const std::lock_guard lock(mutex_);
    monotonic_ += by;
    int64_t nanos = wall_.nanoseconds + by.count();
    wall_.seconds += nanos / 1'000'000'000;
    wall_.nanoseconds = nanos % 1'000'000'000;
  }

  void set_wall(WallTime wall) {
    const std::lock_guard lock(mutex_);
    wall_ = wall;
  }

  std::vector<std::chrono::nanoseconds> sleeps() const {
    const std::lock_guard lock(mutex_);
    return sleeps_;
  }

 private:
  FakeLog& log_;
  mutable std::mutex mutex_;
  WallTime wall_{1'700'000'000, 250'000'000};
  MonotonicTime monotonic_{5'000s};
  std::vector<std::chrono::nanoseconds> sleeps_;
};

class FakeFrontWindow final : public FrontWindowSource {
 public:
  using FrontFn = std::function<std::optional<ForegroundApp>(int tick)>;

  explicit FakeFrontWindow(FakeLog& log) : log_(log) {}

  // Every tick (counted from 1) sees `front(tick)`.
  FrontFn front = [](int) { return ForegroundApp{"com.example.Editor", "Editor", 4242}; };
  // Called at the start of frontmost_app with the tick number.
  std::function<void(int)> on_tick = [](int) {};

  std::optional<ForegroundApp> frontmost_app() override {
    const int tick = log_.next_tick();
    on_tick(tick);
    log_.record("front");
    return front(tick);
  }

 private:
  FakeLog& log_;
};

class FakeIdle final : public IdleSource {
 public:
  explicit FakeIdle(FakeLog& log) : log_(log) {}

  double idle_seconds() override {
    log_.record("idle");
    const std::lock_guard lock(mutex_);
    return idle_;
  }
  void set(double seconds) {
    const std::lock_guard lock(mutex_);
    idle_ = seconds;
  }

 private:
  FakeLog& log_;
  std::mutex mutex_;
  double idle_ = 0.5;
};

// A script runner whose runs take `duration` on the fake clock.
class FakeScriptRunner final : public ScriptRunner {
 public:
  using ScriptFn = std::function<std::optional<ScriptRun>(const std::string& script)>;

  FakeScriptRunner(FakeLog& log, FakeClock& clock) : log_(log), clock_(clock) {}

  ScriptFn script = [](const std::string&) { return std::nullopt; };  // not started
  std::chrono::nanoseconds duration = 30ms;

  std::optional<ScriptRun> run_script(const std::string& text) override {
    {
      const std::lock_guard lock(mutex_);
      runs_.push_back({log_.ticks(), text});
    }
    log_.record("script");
    std::optional<ScriptRun> outcome = script(text);
    clock_.advance(duration);
    return outcome;
  }

  struct Run {
    int tick;
    std::string text;
  };
  std::vector<Run> runs() const {
    const std::lock_guard lock(mutex_);
    return runs_;
  }
  std::vector<int> run_ticks() const {
    std::vector<int> ticks;
    for (const auto& run : runs()) ticks.push_back(run.tick);
    return ticks;
  }

 private:
  FakeLog& log_;
  FakeClock& clock_;
  mutable std::mutex mutex_;
  std::vector<Run> runs_;
};

// An address source that answers from a table of its own.
class FakeTabAddress final : public TabAddressSource {
 public:
  using ReadFn = std::function<std::optional<AddressReading>(const ForegroundApp& front)>;

  std::function<bool(std::string_view identifier)> asks = [](std::string_view) { return true; };
  ReadFn read = [](const ForegroundApp&) { return std::nullopt; };
  std::vector<ForegroundApp> asked;

  bool can_ask(std::string_view identifier) override { return asks(identifier); }
  std::optional<AddressReading> read_address(const ForegroundApp& front) override {
    asked.push_back(front);
    return read(front);
  }
};

// One fake of each source, the address asked through the script runner as
// on macOS.
struct FakePlatform {
  FakeLog log;
  FakeClock clock{log};
  FakeFrontWindow front_window{log};
  FakeIdle idle{log};
  FakeScriptRunner scripts{log, clock};

  // Sources that keep `owner` alive as long as any of them lives.
  static SamplerSources sources_of(const std::shared_ptr<FakePlatform>& owner) {
    return {std::shared_ptr<FrontWindowSource>(owner, &owner->front_window),
            std::shared_ptr<IdleSource>(owner, &owner->idle),
            std::make_shared<ScriptAddressSource>(
                std::shared_ptr<ScriptRunner>(owner, &owner->scripts)),
            std::shared_ptr<SamplerClock>(owner, &owner->clock)};
  }
  // Sources that do not own this platform: it must outlive them.
  SamplerSources sources() {
    return sources_of(std::shared_ptr<FakePlatform>(std::shared_ptr<FakePlatform>(), this));
  }
};

inline ScriptRun script_output(std::string text) { return ScriptRun{true, std::move(text), ""}; }
inline ScriptRun script_failure(std::string standard_error) {
  return ScriptRun{false, "", std::move(standard_error)};
}

// A point a sampler thread stops at until the test lets it pass.
class Checkpoint {
 public:
  // Called by the sampler thread.
  void pass() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return permits_ > 0; });
    --permits_;
  }
  // Called by the test: true once `count` arrivals happened (false after 10 s).
  bool wait_for_arrivals(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return arrived_ >= count; });
  }
  void release(int count = 1) {
    const std::lock_guard lock(mutex_);
    permits_ += count;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
  int permits_ = 0;
};

}  // namespace kelvora::tracker::testing
