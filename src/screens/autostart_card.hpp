#pragma once
// The "Open at login" card with its checkbox.
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"

namespace kelvora::screens {

// The checkbox is checked exactly when `enabled`; changing it sends the
// "toggle-autostart" action. The text names where the program waits on
// `platform`: the menu bar on "macos", the tray elsewhere.
// While it is checked, `hint` (where the desktop opens no login items: what
// to add to its start-up instead) follows.
Json autostartCard(bool enabled, std::string_view platform,
                   const std::optional<std::string>& hint = std::nullopt);

}  // namespace kelvora::screens
