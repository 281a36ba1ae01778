#pragma once
// Bringing the window to the user when the user asked for it (the tray's
// "Open Kelvora", a second start). Wayland compositors raise or focus a
// window only for an xdg-activation token; X11 window managers take a
// startup id. Without a token from the request the window asks the
// compositor for one of its own, which compositors honour at least by
// marking the window as wanting attention.
#include <gtk/gtk.h>

#include <string>

namespace kelvora::window {

// `window` must be mapped. `token`: the request's, or empty.
void activate_window(GtkWindow* window, const std::string& token);

// Before the window is shown: the startup id that X11 desktops use to end
// their launch feedback and to order the window by the user's time.
void set_startup_id(GtkWindow* window, const std::string& token);

}  // namespace kelvora::window
