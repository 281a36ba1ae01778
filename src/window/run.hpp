#pragma once
// The window process (kelvora-window): the window, its web view and the
// page, driven by the core over the channel named on the command line.
#include "window/window_hooks.hpp"

namespace kelvora::window {

// The whole window process; does not return. It ends when the core closes
// the channel, with 0, or at once with 1 (and the reason on standard error)
// when it has no channel, no display or no page files.
[[noreturn]] void run(int argc, char** argv, WindowHooks* hooks = nullptr);

}  // namespace kelvora::window
