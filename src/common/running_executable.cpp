#include "common/running_executable.hpp"

#include <filesystem>
#include <system_error>

namespace kelvora::common {

std::optional<std::string> running_executable_path() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::canonical("/proc/self/exe", error);
  if (error || path.empty()) return std::nullopt;
  return path.string();
}

}  // namespace kelvora::common
