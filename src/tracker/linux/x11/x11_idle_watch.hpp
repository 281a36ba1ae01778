#pragma once
// The idle time on X11 without a round trip every tick. While the user is
// at the keyboard (an idle time under X11_IDLE_ALARM_FROM) each look asks
// the server, as its answer changes every tick. Once a look finds the idle
// time at least that long, an alarm on the server's IDLETIME counter is
// armed to tell of the next input, and until its news arrives the idle time
// is the one read plus the time passed since, with no question to the
// server. The news is read with the other events at the next look, so an
// input costs the look after it one round trip, and a look within the same
// instant as an input may still see the idle time of just before it.
// Without the SYNC extension every look asks. One per connection.
#include <chrono>
#include <optional>

#include "common/timings.hpp"
#include "tracker/linux/x11/x11_connection.hpp"

namespace kelvora::tracker::linux_desktop {

class X11IdleWatch {
 public:
  explicit X11IdleWatch(std::chrono::milliseconds alarm_from = common::X11_IDLE_ALARM_FROM);

  // Seconds since the last input; none when the server does not say.
  std::optional<double> idle_seconds(X11Connection& x);

 private:
  using Clock = std::chrono::steady_clock;

  std::chrono::milliseconds alarm_from_;
  bool armed_ = false;    // an alarm waits for the next input
  double read_idle_ = 0;  // the idle time the server said when the alarm was armed
  Clock::time_point read_at_;
};

}  // namespace kelvora::tracker::linux_desktop
