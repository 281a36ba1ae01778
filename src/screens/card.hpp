#pragma once
// The card frame shared by both screens.
#include <string_view>

#include "common/json.hpp"
#include "screens/element.hpp"
#include "screens/icons.hpp"

namespace kelvora::screens {

// A section of class "card" holding `children`.
Json card(Children children);

// A card's title: a strong text that screen readers take for a heading
// below the screen's own (level 2).
Json card_title(std::string_view title);

// A div of class "row": the icon, then the card's title.
Json icon_title_row(Icon which, std::string_view title);

}  // namespace kelvora::screens
