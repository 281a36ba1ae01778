#pragma once
// The "Open at login" card with its checkbox.
#include <string_view>

#include "common/json.hpp"

namespace kelvora::screens {

// The checkbox is checked exactly when `enabled`; changing it sends the
// "toggle-autostart" action. The text names where the program waits on
// `platform`: the menu bar on "macos", the tray elsewhere.
Json autostartCard(bool enabled, std::string_view platform);

}  // namespace kelvora::screens
