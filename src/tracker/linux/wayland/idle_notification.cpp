#include "tracker/linux/wayland/idle_notification.hpp"

#include <wayland-client.h>

#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"
#include "tracker/linux/posix_clock.hpp"

namespace kelvora::tracker::linux_desktop {
namespace {

constexpr auto TIMEOUT_MS = static_cast<uint32_t>(IDLE_NOTIFICATION_TIMEOUT.count());

}  // namespace

const char* IdleNotification::protocol_offered(const WaylandConnection& connection) {
  if (!connection.offers("wl_seat")) return nullptr;
  if (connection.offers(ext_idle_notifier_v1_interface.name)) return "ext_idle_notifier_v1";
  if (connection.offers(org_kde_kwin_idle_interface.name)) return "org_kde_kwin_idle";
  return nullptr;
}

std::unique_ptr<IdleNotification> IdleNotification::bind(WaylandConnection& connection) {
  if (!protocol_offered(connection)) return nullptr;
  Bound bound;
  bound.seat = static_cast<wl_seat*>(connection.bind(wl_seat_interface, 1));
  bound.notifier =
      static_cast<ext_idle_notifier_v1*>(connection.bind(ext_idle_notifier_v1_interface, 1));
  if (bound.notifier) {
    bound.notification =
        ext_idle_notifier_v1_get_idle_notification(bound.notifier, TIMEOUT_MS, bound.seat);
  } else {
    bound.kde_idle =
        static_cast<org_kde_kwin_idle*>(connection.bind(org_kde_kwin_idle_interface, 1));
    bound.kde_timeout = org_kde_kwin_idle_get_idle_timeout(bound.kde_idle, bound.seat, TIMEOUT_MS);
  }
  return std::make_unique<IdleNotification>(bound);
}

IdleNotification::IdleNotification(Bound bound) : bound_(bound) {
  if (bound_.notification) {
    static const ext_idle_notification_v1_listener listener{
        [](void* self, ext_idle_notification_v1*) { on_idle(self); },
        [](void* self, ext_idle_notification_v1*) { on_resumed(self); }};
    ext_idle_notification_v1_add_listener(bound_.notification, &listener, this);
  }
  if (bound_.kde_timeout) {
    static const org_kde_kwin_idle_timeout_listener listener{
        [](void* self, org_kde_kwin_idle_timeout*) { on_idle(self); },
        [](void* self, org_kde_kwin_idle_timeout*) { on_resumed(self); }};
    org_kde_kwin_idle_timeout_add_listener(bound_.kde_timeout, &listener, this);
  }
}

IdleNotification::~IdleNotification() {
  if (bound_.notification) ext_idle_notification_v1_destroy(bound_.notification);
  if (bound_.notifier) ext_idle_notifier_v1_destroy(bound_.notifier);
  if (bound_.kde_timeout) org_kde_kwin_idle_timeout_release(bound_.kde_timeout);
  if (bound_.kde_idle) org_kde_kwin_idle_destroy(bound_.kde_idle);
  if (bound_.seat) wl_seat_destroy(bound_.seat);
}

void IdleNotification::on_idle(void* self) {
  static_cast<IdleNotification*>(self)->idle_since_ =
      posix_monotonic_now() - std::chrono::duration_cast<MonotonicTime>(IDLE_NOTIFICATION_TIMEOUT);
}

void IdleNotification::on_resumed(void* self) {
  static_cast<IdleNotification*>(self)->idle_since_.reset();
}

double IdleNotification::idle_seconds(MonotonicTime now) const {
  if (!idle_since_ || now < *idle_since_) return 0.0;
  return std::chrono::duration<double>(now - *idle_since_).count();
}

}  // namespace kelvora::tracker::linux_desktop
