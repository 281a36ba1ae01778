#pragma once
// A scripted SamplerPlatform with fake clocks: its sleeps only move its clocks
// forward, so loops over many ticks run at once. Thread-safe, so a test can
// watch a sampler thread that uses it.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tracker/sampler_platform.hpp"

namespace kelvora::tracker::testing {

using namespace std::chrono_literals;

class FakePlatform final : public SamplerPlatform {
 public:
  using FrontFn = std::function<std::optional<ForegroundApp>(int tick)>;
  using ScriptFn = std::function<std::optional<ScriptRun>(const std::string& script)>;
  // Given the requested duration, returns the time left (zero: full sleep).
  using SleepFn = std::function<std::chrono::nanoseconds(std::chrono::nanoseconds)>;

  // Every tick (counted from 1 by frontmost_app calls) sees `front(tick)`.
  FrontFn front = [](int) { return ForegroundApp{"com.example.Editor", "Editor"}; };
  ScriptFn script = [](const std::string&) { return std::nullopt; };  // not started
  SleepFn sleep = [](std::chrono::nanoseconds) { return 0ns; };
  // Called after every sleep with the number of sleeps so far.
  std::function<void(int)> after_sleep = [](int) {};
  // Called at the start of frontmost_app with the tick number.
  std::function<void(int)> on_tick = [](int) {};
  std::chrono::nanoseconds script_duration = 30ms;  // how long a script run takes
  double idle = 0.5;

  std::optional<ForegroundApp> frontmost_app() override {
    const int tick = record_tick();
    on_tick(tick);
    record("front");
    return front(tick);
  }

  std::optional<ScriptRun> run_script(const std::string& text) override {
    {
      const std::lock_guard lock(mutex_);
      scripts_.push_back({ticks_, text});
      calls_.push_back("script");
    }
    std::optional<ScriptRun> outcome = script(text);
    advance(script_duration);
    return outcome;
  }

  double idle_seconds() override {
    record("idle");
    const std::lock_guard lock(mutex_);
    return idle;
  }

  WallTime wall_now() override {
    record("wall");
    const std::lock_guard lock(mutex_);
    return wall_;
  }

  MonotonicTime monotonic_now() override {
    const std::lock_guard lock(mutex_);
    return monotonic_;
  }

  std::chrono::nanoseconds sleep_for(std::chrono::nanoseconds duration) override {
    record("sleep");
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
    wall_ = add(wall_, by);
  }

  void set_wall(WallTime wall) {
    const std::lock_guard lock(mutex_);
    wall_ = wall;
  }

  struct ScriptCall {
    int tick;
    std::string text;
  };
  std::vector<ScriptCall> scripts() const {
    const std::lock_guard lock(mutex_);
    return scripts_;
  }
  std::vector<int> script_ticks() const {
    std::vector<int> ticks;
    for (const auto& call : scripts()) ticks.push_back(call.tick);
    return ticks;
  }
  std::vector<std::chrono::nanoseconds> sleeps() const {
    const std::lock_guard lock(mutex_);
    return sleeps_;
  }
  std::vector<std::string> calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
  }
  int ticks() const {
    const std::lock_guard lock(mutex_);
    return ticks_;
  }

 private:
  static WallTime add(WallTime t, std::chrono::nanoseconds by) {
    int64_t nanos = t.nanoseconds + by.count();
    t.seconds += nanos / 1'000'000'000;
    t.nanoseconds = nanos % 1'000'000'000;
    return t;
  }
  int record_tick() {
    const std::lock_guard lock(mutex_);
    return ++ticks_;
  }
  void record(const char* call) {
    const std::lock_guard lock(mutex_);
    calls_.push_back(call);
  }

  mutable std::mutex mutex_;
  WallTime wall_{1'700'000'000, 250'000'000};
  MonotonicTime monotonic_{5'000s};
  int ticks_ = 0;
  std::vector<ScriptCall> scripts_;
  std::vector<std::chrono::nanoseconds> sleeps_;
  std::vector<std::string> calls_;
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
