#pragma once
// What the Linux sampler sources read from the environment, read once on the
// thread that starts tracking (where the environment is safe to read).
#include <filesystem>
#include <string>
#include <vector>

namespace kelvora::tracker::linux_desktop {

struct DesktopSettings {
  std::string wayland_display = {};                          // "" = none
  std::string x11_display = {};                              // "" = none
  std::vector<std::filesystem::path> application_dirs = {};  // where desktop files live, best first
  std::string messages_locale = {};                          // e.g. "de_DE.UTF-8"; "" for none
  std::string session_bus_address = {};                      // "" = none
  std::filesystem::path data_home = {};    // where per-user data goes (GNOME Shell extensions)
  std::filesystem::path runtime_dir = {};  // $XDG_RUNTIME_DIR; "" = none
};

// $WAYLAND_DISPLAY; $DISPLAY; $XDG_DATA_HOME (or ~/.local/share) and
// $XDG_DATA_DIRS (or /usr/local/share:/usr/share), each with
// "applications"; the first of $LC_ALL, $LC_MESSAGES, $LANG that is set;
// $KELVORA_DESKTOP_BUS_ADDRESS, else $DBUS_SESSION_BUS_ADDRESS, else the bus
// socket in $XDG_RUNTIME_DIR. The first is for a program that runs on a
// session bus of its own (the development run) while the desktop's shell
// (KWin, GNOME Shell, Mutter) is on the desktop's bus.
DesktopSettings settings_from_environment();

}  // namespace kelvora::tracker::linux_desktop
