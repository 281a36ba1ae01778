#pragma once
// What the program sees, told on both screens.
#include "common/json.hpp"

namespace kelvora::screens {

// `siteSeen`: whether the site in the browser is read at all (on Linux only
// while the desktop's accessibility switch is on).
Json privacyCard(bool siteSeen = true);

}  // namespace kelvora::screens
