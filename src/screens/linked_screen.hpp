#pragma once
// The screen shown once this computer is linked to an account.
#include "common/json.hpp"
#include "screens/screen_inputs.hpp"

namespace kelvora::screens {

// The card about reading the browsers' sites for `input`, or null for none:
// the seam where a platform puts its own.
using BrowsersCardFor = Json (*)(const LinkedScreenInput& input);

// The Linux program's: the Linux card once the accessibility switch is
// known, nothing on any other platform.
Json linux_browsers_card_for(const LinkedScreenInput& input);

// The children of the main element, in order, as a JSON array of view-tree
// nodes (see element.hpp); the page replaces all of the main element's
// children with them. The checkbox carries the action "toggle-autostart",
// the unlink button "unlink".
Json renderLinkedScreen(const LinkedScreenInput& input,
                        BrowsersCardFor browsers_card_for = linux_browsers_card_for);

}  // namespace kelvora::screens
