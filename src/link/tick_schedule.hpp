#pragma once
// When the next tick of a periodic job is due, on the engine thread's clock.
// The engine loop asks next() to know how long it may wait and calls ticked()
// after running a due tick.
#include <cstdint>
#include <optional>

namespace kelvora::link {

class TickSchedule {
 public:
  explicit TickSchedule(int64_t interval_ms) : interval_ms_(interval_ms) {}

  // The first tick is due at once.
  void start(int64_t now_ms) { next_ = now_ms; }
  void stop() { next_.reset(); }
  std::optional<int64_t> next() const { return next_; }
  bool due(int64_t now_ms) const { return next_ && now_ms >= *next_; }
  // Moves on by one interval; ticks missed while the loop was busy are
  // skipped rather than run in a burst.
  void ticked(int64_t now_ms) {
    if (!next_) return;
    *next_ += interval_ms_;
    if (*next_ <= now_ms) *next_ = now_ms + interval_ms_;
  }

 private:
  int64_t interval_ms_;
  std::optional<int64_t> next_;
};

}  // namespace kelvora::link
