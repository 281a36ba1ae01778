#pragma once
// The screen shown once this computer is linked to an account.
#include "common/json.hpp"
#include "screens/screen_inputs.hpp"

namespace kelvora::screens {

// The children of the main element, in order, as a JSON array of view-tree
// nodes (see element.hpp); the page replaces all of the main element's
// children with them. The checkbox carries the action "toggle-autostart",
// the unlink button "unlink".
Json renderLinkedScreen(const LinkedScreenInput& input);

}  // namespace kelvora::screens
