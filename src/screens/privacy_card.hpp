#pragma once
// What the program sees, told on both screens.
#include "common/json.hpp"

namespace kelvora::screens {

Json privacyCard();

}  // namespace kelvora::screens
