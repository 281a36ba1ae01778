#include "tracker/linux/x11/x11_idle_watch.hpp"

namespace kelvora::tracker::linux_desktop {

X11IdleWatch::X11IdleWatch(std::chrono::milliseconds alarm_from) : alarm_from_(alarm_from) {}

std::optional<double> X11IdleWatch::idle_seconds(X11Connection& x) {
  if (armed_ && !x.take_input_news()) {
    const std::chrono::duration<double> since = Clock::now() - read_at_;
    return read_idle_ + since.count();
  }
  armed_ = false;
  const std::optional<double> idle = x.idle_seconds();
  if (!idle) return std::nullopt;
  const std::chrono::duration<double> alarm_from = alarm_from_;
  if (*idle >= alarm_from.count() && x.arm_input_alarm(alarm_from_)) {
    armed_ = true;
    read_idle_ = *idle;
    read_at_ = Clock::now();
  }
  return idle;
}

}  // namespace kelvora::tracker::linux_desktop
