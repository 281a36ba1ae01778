#pragma once
// Launch at login on macOS: a launch agent "~/Library/LaunchAgents/<name>.plist".
#include <optional>
#include <string>
#include <string_view>

#include "shell/login_item.hpp"

namespace kelvora::shell::macos {

// `text` with &, <, >, " and ' as XML entities; none when it is not valid
// UTF-8 or holds a character XML 1.0 forbids.
std::optional<std::string> xml_escape(std::string_view text);

// The property list: Label = name, ProgramArguments = [executable,
// arguments...], RunAtLoad = true. None when a text cannot be written.
std::optional<std::string> launch_agent_plist(const LoginItemSettings& settings);

// "<home>/Library/LaunchAgents/<name>.plist".
ItemLocation launch_agent_location(std::string_view name);

std::unique_ptr<LoginItem> make_launch_agent(const LoginItemSettings& settings);

}  // namespace kelvora::shell::macos
