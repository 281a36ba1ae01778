#include "window/desktop_settings.hpp"

#include <algorithm>
#include <string>

#include "shell/config.hpp"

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

int opening_height(GdkDisplay* display) {
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (monitor == nullptr && display != nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return shell::config::WINDOW_HEIGHT;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  int room = area.height - FRAME_ALLOWANCE;
  return std::max(shell::config::WINDOW_MIN_HEIGHT,
                  std::min(shell::config::WINDOW_OPENING_HEIGHT, room));
}

}  // namespace kelvora::window
