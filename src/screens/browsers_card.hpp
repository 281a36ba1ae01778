#pragma once
// The note on browser control, shown on macOS only.
#include "common/json.hpp"

namespace kelvora::screens {

Json browsersCard();

}  // namespace kelvora::screens
