#pragma once
// Paces the attempts to reach a display server or compositor: after a
// failed or lost connection the next try comes no sooner than a few
// seconds later, so a missing server costs nothing per tick.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "common/diag.hpp"
#include "common/timings.hpp"
#include "tracker/linux/posix_clock.hpp"

namespace kelvora::tracker::linux_desktop {

using common::RECONNECT_INTERVAL;

class ReconnectPacer {
 public:
  // A connection was lost (or made elsewhere) now.
  void attempted() { last_attempt_ = posix_monotonic_now(); }
  // A live connection (`what`, such as "the display's connection") broke:
  // traced under `category`, and the next try waits its interval.
  void lost(common::DiagCategory category, std::string_view what) {
    common::trace(category, [&] {
      return std::string(what) + " was lost; tried again within " +
             std::to_string(RECONNECT_INTERVAL.count()) + " s";
    });
    attempted();
  }
  // True (and counted as an attempt) when a new try is due.
  bool try_now() {
    const MonotonicTime now = posix_monotonic_now();
    if (last_attempt_ && now - *last_attempt_ < RECONNECT_INTERVAL) return false;
    last_attempt_ = now;
    return true;
  }

 private:
  std::optional<MonotonicTime> last_attempt_;
};

}  // namespace kelvora::tracker::linux_desktop
