#include "window/linux/work_area.hpp"

#include <gdk/gdkwayland.h>

namespace kelvora::window {

bool work_area_is_known(GdkDisplay* display) {
  return display != nullptr && !GDK_IS_WAYLAND_DISPLAY(display);
}

}  // namespace kelvora::window
