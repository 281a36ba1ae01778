#pragma once
// Where the window program is: beside the running core first (the build
// tree, a portable folder), else in the libexec folder of the prefix the core
// is installed under (<prefix>/bin/kelvora, <prefix>/libexec/kelvora/).
#include <filesystem>
#include <string_view>

#include "common/result.hpp"

namespace kelvora::shell {

// The executable file `name` for the core at `core`, or why there is none.
common::Result<std::filesystem::path> find_window_program(const std::filesystem::path& core,
                                                          std::string_view name);

}  // namespace kelvora::shell
