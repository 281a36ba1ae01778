#pragma once
// The core program (kelvora): the single-instance application on GLib's
// main loop, the sampler, the engine thread, the tray and the window's own
// process, started and ended with the window.
#include "shell/core_hooks.hpp"

namespace kelvora::shell {

// Never returns: the process ends with the exit code that ended the loop.
// `hooks` is for test builds only; the program passes none.
[[noreturn]] void run(int argc, char** argv, CoreHooks* hooks = nullptr);

}  // namespace kelvora::shell
