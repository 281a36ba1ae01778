#pragma once
// The "Open at login" card with its checkbox.
#include "common/json.hpp"

namespace kelvora::screens {

// The checkbox is checked exactly when `enabled`; changing it sends the
// "toggle-autostart" action.
Json autostartCard(bool enabled);

}  // namespace kelvora::screens
