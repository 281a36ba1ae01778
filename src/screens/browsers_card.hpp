#pragma once
// The note on browser control, shown on macOS only. Not part of the Linux
// program: its own library (kelvora_screens_macos), linked by its tests and
// by kelvora-dev, which draws any platform's screen for the page tests.
#include "common/json.hpp"
#include "screens/screen_inputs.hpp"

namespace kelvora::screens {

Json browsers_card();

// The browsers card of whichever platform `input` names: this note on
// "macos", else the Linux program's (linux_browsers_card_for).
Json browsers_card_for_any_platform(const LinkedScreenInput& input);

}  // namespace kelvora::screens
