#include "tracker/linux/desktop_settings.hpp"

#include <gio/gio.h>

#include <cstdlib>
#include <string_view>

namespace kelvora::tracker::linux_desktop {
namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::filesystem::path data_home_from(const std::string& data_home, const std::string& home) {
  if (std::filesystem::path(data_home).is_absolute())
    return data_home;  // relative ones are invalid
  if (!home.empty()) return std::filesystem::path(home) / ".local" / "share";
  return {};
}

std::vector<std::filesystem::path> application_dirs_from(const std::filesystem::path& data_home,
                                                         const std::string& data_dirs) {
  std::vector<std::filesystem::path> dirs;
  const auto add = [&](const std::filesystem::path& base) {
    if (base.is_absolute()) dirs.push_back(base / "applications");  // relative ones are invalid
  };
  add(data_home);
  // Both sides views: a text on one side would make the whole a temporary string.
  std::string_view rest = data_dirs.empty() ? std::string_view("/usr/local/share:/usr/share")
                                            : std::string_view(data_dirs);
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string_view one = rest.substr(0, colon);
    if (!one.empty()) add(std::filesystem::path(one));
    rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon + 1);
  }
  return dirs;
}

std::string bus_address_for(const std::string& socket) {
  gchar* escaped = g_dbus_address_escape_value(socket.c_str());
  std::string address = std::string("unix:path=") + escaped;
  g_free(escaped);
  return address;
}

}  // namespace

DesktopSettings settings_from_environment() {
  DesktopSettings settings;
  settings.wayland_display = environment("WAYLAND_DISPLAY");
  settings.x11_display = environment("DISPLAY");
  settings.data_home = data_home_from(environment("XDG_DATA_HOME"), environment("HOME"));
  settings.application_dirs =
      application_dirs_from(settings.data_home, environment("XDG_DATA_DIRS"));
  const std::filesystem::path runtime_dir = environment("XDG_RUNTIME_DIR");
  if (runtime_dir.is_absolute()) settings.runtime_dir = runtime_dir;
  settings.session_bus_address = environment("KELVORA_DESKTOP_BUS_ADDRESS");
  if (settings.session_bus_address.empty())
    settings.session_bus_address = environment("DBUS_SESSION_BUS_ADDRESS");
  std::error_code error;
  if (settings.session_bus_address.empty() && !settings.runtime_dir.empty() &&
      std::filesystem::is_socket(settings.runtime_dir / "bus", error))
    settings.session_bus_address = bus_address_for((settings.runtime_dir / "bus").string());
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    settings.messages_locale = environment(name);
    if (!settings.messages_locale.empty()) break;
  }
  return settings;
}

}  // namespace kelvora::tracker::linux_desktop
