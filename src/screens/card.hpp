#pragma once
// The card frame shared by both screens.
#include <string_view>

#include "common/json.hpp"
#include "screens/element.hpp"
#include "screens/icons.hpp"

namespace kelvora::screens {

// A section of class "card" holding `children`.
Json card(Children children);

// A div of class "row": the icon, then the strong title.
Json iconTitleRow(Icon which, std::string_view title);

}  // namespace kelvora::screens
