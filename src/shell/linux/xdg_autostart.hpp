#pragma once
// Launch at login on Linux desktops: an XDG autostart entry
// "$XDG_CONFIG_HOME/autostart/<name>.desktop".
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/login_item.hpp"

namespace kelvora::shell::linux_host {

// One argument of an Exec line, quoted as desktop entries require when it
// holds a reserved character ('"', '`', '$' and '\' escaped inside the
// quotes), with '%' doubled, then escaped as a string value (a backslash
// doubled, line breaks and tabs as \n, \r and \t). None when the text
// cannot stand in an entry (invalid UTF-8, other control characters).
std::optional<std::string> desktop_exec_argument(std::string_view argument);

// The entry's text, or none when the settings cannot be written.
std::optional<std::string> autostart_entry(const LoginItemSettings& settings);

// "$XDG_CONFIG_HOME/autostart/<name>.desktop", with $XDG_CONFIG_HOME taken
// only when absolute, else "~/.config".
ItemLocation autostart_location(std::string_view name);

// What the session's environment tells about who starts autostart entries:
// sway (SWAYSOCK, or its name in XDG_CURRENT_DESKTOP), i3 and other
// compositors and window managers known to run none get a line that says
// what to add to their start-up to run `command`; elsewhere there is none.
struct AutostartEnvironment {
  std::string current_desktop;  // XDG_CURRENT_DESKTOP
  bool sway = false;            // SWAYSOCK is set
};
AutostartEnvironment autostart_environment();
std::optional<std::string> autostart_hint(const AutostartEnvironment& environment,
                                          std::string_view command);

}  // namespace kelvora::shell::linux_host
