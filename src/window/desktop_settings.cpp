#include "window/desktop_settings.hpp"

#include <algorithm>
#include <string>

#include "shell/config.hpp"
#include "window/linux/work_area.hpp"

namespace kelvora::window {
namespace {

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool boolean_setting(GtkSettings* settings, const char* name) {
  gboolean value = FALSE;
  g_object_get(settings, name, &value, nullptr);
  return value != FALSE;
}

// The frame and title bar a window manager adds around the inner size.
constexpr int FRAME_ALLOWANCE = 48;
constexpr int FRAME_SIDES_ALLOWANCE = 16;
// Where the work area is not known (Wayland), the room a top or bottom
// panel may take besides: KDE's is 44 px high.
constexpr int PANEL_ALLOWANCE = 48;
// Where GTK draws the title bar itself, it lies inside the placed frame, on
// top of the inner size: Adwaita's is 37 px high.
constexpr int CLIENT_TITLE_BAR_ALLOWANCE = 40;

}  // namespace

bool appearance_is_dark(GtkSettings* settings) {
  if (settings != nullptr && boolean_setting(settings, "gtk-application-prefer-dark-theme")) {
    return true;
  }
  if (const char* theme = g_getenv("GTK_THEME"); theme != nullptr) {
    return ends_with(theme, ":dark") || ends_with(theme, "-dark");
  }
  if (settings == nullptr) return false;
  g_autofree char* name = nullptr;
  g_object_get(settings, "gtk-theme-name", &name, nullptr);
  return name != nullptr && ends_with(name, "-dark");
}

std::string_view page_background(bool dark) {
  return dark ? shell::config::WINDOW_BACKGROUND : shell::config::WINDOW_BACKGROUND_LIGHT;
}

double text_scale(GtkSettings* settings) {
  int dpi_1024 = -1;  // Xft/DPI in 1024ths of a dot per inch; -1: not set
  if (settings != nullptr) g_object_get(settings, "gtk-xft-dpi", &dpi_1024, nullptr);
  if (dpi_1024 <= 0) return 1.0;
  // Desktops offer 0.5 to 3; beyond that the window would not fit anyway.
  return std::clamp(dpi_1024 / 1024.0 / 96.0, 0.5, 4.0);
}

WindowSizes window_sizes(GdkDisplay* display, double scale) {
  using namespace shell::config;
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (monitor == nullptr && display != nullptr) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, 1 << 15, 1 << 15};
  if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &area);
  const int room_width = area.width - FRAME_SIDES_ALLOWANCE;
  const int panels = work_area_is_known(display) ? 0 : PANEL_ALLOWANCE;
  const int title_bar = title_bar_is_client_side(display) ? CLIENT_TITLE_BAR_ALLOWANCE : 0;
  const int room_height =
      monitor != nullptr ? area.height - FRAME_ALLOWANCE - panels - title_bar : WINDOW_HEIGHT;
  auto fit = [scale](int size, int room, int floor) {
    return std::max(floor, std::min(static_cast<int>(size * scale + 0.5), room));
  };
  WindowSizes sizes;
  sizes.min_width = fit(WINDOW_MIN_WIDTH, room_width, WINDOW_MIN_WIDTH);
  sizes.min_height = fit(WINDOW_MIN_HEIGHT, room_height, WINDOW_MIN_HEIGHT);
  sizes.width = fit(WINDOW_WIDTH, room_width, sizes.min_width);
  sizes.height = fit(WINDOW_OPENING_HEIGHT, room_height, sizes.min_height);
  return sizes;
}

}  // namespace kelvora::window
