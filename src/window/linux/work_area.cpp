#include "window/linux/work_area.hpp"

#include <gdk/gdkwayland.h>

namespace kelvora::window {

bool work_area_is_known(GdkDisplay* display) {
  return display != nullptr && !GDK_IS_WAYLAND_DISPLAY(display);
}

bool title_bar_is_client_side(GdkDisplay* display) {
  return display != nullptr && GDK_IS_WAYLAND_DISPLAY(display) &&
         gdk_wayland_display_prefers_ssd(display) == FALSE;
}

}  // namespace kelvora::window
