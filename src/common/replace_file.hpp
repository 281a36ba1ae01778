#pragma once
// Replacing a file so that a reader sees its old contents or the new ones,
// never half of them.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

namespace kelvora::common {

struct ReplaceFileFailure {
  std::filesystem::path path;  // the temporary file, or the target when the rename failed
  int error = 0;               // errno of the step that failed
};

// Writes `contents` to a fresh hidden file beside `file` (mode `mode`), flushes
// it to disk and renames it over `file`. Nothing on success; the temporary
// file never stays behind.
std::optional<ReplaceFileFailure> replace_file(const std::filesystem::path& file,
                                               std::string_view contents, mode_t mode);

}  // namespace kelvora::common
