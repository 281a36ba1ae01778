#pragma once
// The browsers card of the linked screen on Linux: what reading the site
// gives and what it costs, the one button that turns the desktop's
// accessibility switch on, and, once it is on, what Chromium-based
// browsers need.
#include <string_view>

#include "common/json.hpp"

namespace kelvora::screens {

// The action of the card's button.
inline constexpr std::string_view ACTION_TURN_ON_ACCESSIBILITY = "turn-on-accessibility";

Json linuxBrowsersCard(bool accessibilityOn);

}  // namespace kelvora::screens
