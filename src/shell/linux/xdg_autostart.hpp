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

}  // namespace kelvora::shell::linux_host
