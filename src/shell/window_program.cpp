#include "shell/window_program.hpp"

#include <unistd.h>

#include <string>

namespace kelvora::shell {

common::Result<std::filesystem::path> find_window_program(const std::filesystem::path& core,
                                                          std::string_view name) {
  const std::filesystem::path folder = core.parent_path();
  const std::filesystem::path candidates[] = {
      folder / name,
      folder.parent_path() / "libexec" / "kelvora" / name,
  };
  for (const std::filesystem::path& candidate : candidates) {
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return common::failure("the window program " + std::string(name) + " is neither in " +
                         candidates[0].parent_path().string() + " nor in " +
                         candidates[1].parent_path().string());
}

}  // namespace kelvora::shell
