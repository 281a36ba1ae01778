#pragma once
// What the window system tells about the room left by panels.
#include <gtk/gtk.h>

namespace kelvora::window {

// Whether GDK's work area leaves out the desktop's panels: X11 window
// managers publish it; Wayland gives clients none, and GDK answers the
// whole monitor there.
bool work_area_is_known(GdkDisplay* display);

// Whether GTK draws the window's title bar itself, inside the frame the
// compositor places: on Wayland where the compositor does not offer to draw
// it (GNOME, KWin without a decoration plugin). X11 window managers draw
// their own around the window.
bool title_bar_is_client_side(GdkDisplay* display);

}  // namespace kelvora::window
