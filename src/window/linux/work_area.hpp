#pragma once
// What the window system tells about the room left by panels.
#include <gtk/gtk.h>

namespace kelvora::window {

// Whether GDK's work area leaves out the desktop's panels: X11 window
// managers publish it; Wayland gives clients none, and GDK answers the
// whole monitor there.
bool work_area_is_known(GdkDisplay* display);

}  // namespace kelvora::window
