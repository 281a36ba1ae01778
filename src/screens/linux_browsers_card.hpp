#pragma once
// The browsers card of the linked screen on Linux: while the desktop's
// accessibility switch is off, what reading the site gives and what it
// costs, with the one button that turns the switch on; once it is on, only
// the one line of what Chromium-based browsers need, so that the screen in
// a session still fits the window.
#include <string_view>

#include "common/json.hpp"

namespace kelvora::screens {

// The action of the card's button.
inline constexpr std::string_view ACTION_TURN_ON_ACCESSIBILITY = "turn-on-accessibility";

Json linux_browsers_card(bool accessibility_on);

}  // namespace kelvora::screens
