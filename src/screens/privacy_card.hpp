#pragma once
// What the program sees, told on both screens.
#include "common/json.hpp"

namespace kelvora::screens {

// `site_seen`: whether the site in the browser is read at all (on Linux only
// while the desktop's accessibility switch is on).
Json privacyCard(bool site_seen = true);

}  // namespace kelvora::screens
