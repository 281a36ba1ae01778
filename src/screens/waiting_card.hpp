#pragma once
// The linked screen's card while no session is recorded.
#include "common/json.hpp"

namespace kelvora::screens {

Json waiting_card();

}  // namespace kelvora::screens
