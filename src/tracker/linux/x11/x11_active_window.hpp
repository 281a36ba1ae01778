#pragma once
// The window the window manager names active, and its identity, kept from
// one look to the next and asked of the server again only when it reports a
// change: of the root's _NET_ACTIVE_WINDOW (a new window, none, or the
// property gone with its window manager), of the window's WM_CLASS,
// _GTK_APPLICATION_ID or _NET_WM_PID, or the window's end. While nothing
// changes a look costs no round trip; a new active window costs two (its id,
// then its three properties together). A window is followed from before its
// properties are read, so no change between the read and the next look is
// missed. One per connection: a new connection starts a new watch.
#include <optional>

#include "tracker/linux/window_identity.hpp"
#include "tracker/linux/x11/x11_connection.hpp"

namespace kelvora::tracker::linux_desktop {

class X11ActiveWindow {
 public:
  // The active window's identity as of the news received so far; none when
  // no window is active or the active one is gone.
  std::optional<WindowIdentity> identity(X11Connection& x);

 private:
  void note(const XWindowNews& news);
  void read_active_window(X11Connection& x);

  bool following_root_ = false;
  bool active_stale_ = true;    // _NET_ACTIVE_WINDOW may have changed since it was read
  bool identity_stale_ = true;  // the active window's properties may have changed
  std::optional<XWindowId> active_;
  std::optional<WindowIdentity> identity_;  // none: the active window does not exist
};

}  // namespace kelvora::tracker::linux_desktop
