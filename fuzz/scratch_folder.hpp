#pragma once
// A folder of the fuzz process's own under the temporary folder, made on
// first use and removed when the process ends normally.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kelvora::fuzz {

inline const std::filesystem::path& scratch_folder() {
  // Never destroyed: the removal at exit runs after static destructors.
  static const std::filesystem::path* const path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvora-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    const auto* made = new std::filesystem::path(pattern);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratch_folder(), ignored);
    });
    return made;
  }();
  return *path;
}

}  // namespace kelvora::fuzz
