#pragma once
// The whole program: wires the shell together and hands the main thread to
// GTK until the user quits.
#include "shell/shell_hooks.hpp"

namespace kelvora::shell {

// Never returns: the process ends with the exit code that ended the loop.
// `hooks` is for test builds only; the program passes none.
[[noreturn]] void run(int argc, char** argv, ShellHooks* hooks = nullptr);

}  // namespace kelvora::shell
