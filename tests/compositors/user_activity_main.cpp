// kelvora-user-activity: tells the compositor at $WAYLAND_DISPLAY that the
// user was active, through org_kde_kwin_idle's simulate_user_activity,
// which KWin treats like real input on the seat (it resets every idle
// timer, ext_idle_notifier_v1's too). For compositors that let ordinary
// clients inject no key. Exit status 0 once the compositor has handled it,
// 1 when it cannot be asked.
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>

#include "idle-client-protocol.h"
#include "tracker/linux/wayland/wayland_connection.hpp"

using kelvora::tracker::linux_desktop::WaylandConnection;

int main() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const auto connection = WaylandConnection::open(display ? display : "wayland-0");
  if (!connection) {
    std::fprintf(stderr, "kelvora-user-activity: no compositor answers\n");
    return 1;
  }
  auto* seat = static_cast<wl_seat*>(connection->bind(wl_seat_interface, 1));
  auto* idle = static_cast<org_kde_kwin_idle*>(connection->bind(org_kde_kwin_idle_interface, 1));
  if (!seat || !idle) {
    std::fprintf(stderr, "kelvora-user-activity: the compositor offers no org_kde_kwin_idle\n");
    return 1;
  }
  org_kde_kwin_idle_timeout* timeout = org_kde_kwin_idle_get_idle_timeout(idle, seat, 60000);
  org_kde_kwin_idle_timeout_simulate_user_activity(timeout);
  const bool handled = connection->roundtrip();
  org_kde_kwin_idle_timeout_release(timeout);
  org_kde_kwin_idle_destroy(idle);
  wl_seat_destroy(seat);
  connection->roundtrip();
  return handled ? 0 : 1;
}
