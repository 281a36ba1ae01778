#pragma once
// The screen shown while this computer is not linked to an account.
#include "common/json.hpp"
#include "screens/screen_inputs.hpp"

namespace kelvora::screens {

// The children of the main element, in order, as a JSON array of view-tree
// nodes (see element.hpp); the page replaces all of the main element's
// children with them. With a code the QR canvas carries, besides its
// element members, "qr": the module rows of the pairing address ('#' dark).
// The "New code" button carries the action "new-code".
Json renderPairingScreen(const PairingScreenInput& input);

}  // namespace kelvora::screens
