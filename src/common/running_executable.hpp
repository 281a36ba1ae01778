#pragma once
#include <optional>
#include <string>

namespace kelvora::common {

// The running executable's absolute path with symbolic links resolved.
std::optional<std::string> running_executable_path();

}  // namespace kelvora::common
