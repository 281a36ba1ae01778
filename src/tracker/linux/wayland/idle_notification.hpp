#pragma once
// Idle time from a Wayland compositor that notifies rather than answers:
// one notification with a short timeout, through ext_idle_notifier_v1 where
// offered, else org_kde_kwin_idle. Idle seconds count from the moment the
// notification fired minus its timeout, so they keep the meaning of "since
// the last input" within about a second.
#include <chrono>
#include <memory>
#include <optional>

#include "common/timings.hpp"
#include "tracker/linux/wayland/wayland_connection.hpp"
#include "tracker/sampler_sources.hpp"

struct wl_seat;
struct ext_idle_notifier_v1;
struct ext_idle_notification_v1;
struct org_kde_kwin_idle;
struct org_kde_kwin_idle_timeout;

namespace kelvora::tracker::linux_desktop {

using common::IDLE_NOTIFICATION_TIMEOUT;

class IdleNotification {
 public:
  // Null when the compositor offers neither protocol or no seat.
  static std::unique_ptr<IdleNotification> bind(WaylandConnection& connection);
  // Which protocol a connection would use; none when neither is offered.
  static const char* protocol_offered(const WaylandConnection& connection);

  struct Bound {
    wl_seat* seat = nullptr;
    ext_idle_notifier_v1* notifier = nullptr;
    ext_idle_notification_v1* notification = nullptr;
    org_kde_kwin_idle* kde_idle = nullptr;
    org_kde_kwin_idle_timeout* kde_timeout = nullptr;
  };
  explicit IdleNotification(Bound bound);
  ~IdleNotification();
  IdleNotification(const IdleNotification&) = delete;
  IdleNotification& operator=(const IdleNotification&) = delete;

  // As of the events dispatched so far.
  double idle_seconds(MonotonicTime now) const;

 private:
  static void on_idle(void* self);
  static void on_resumed(void* self);

  Bound bound_;
  std::optional<MonotonicTime> idle_since_;
};

}  // namespace kelvora::tracker::linux_desktop
