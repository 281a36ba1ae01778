#pragma once
// The brand mark and the line icons of the cards.
#include "common/json.hpp"

namespace kelvora::screens {

enum class Icon { laptop, monitor_and_phone, shield_with_check };

// A div of class "brand": the ring-and-bars mark, then the name "kelvora".
Json brandMark();

// A 24 by 24 stroked SVG of class "icon", hidden from assistive technology.
Json icon(Icon which);

}  // namespace kelvora::screens
