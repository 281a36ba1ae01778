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

// Whether the new contents reach the disk before the rename (to_disk) or
// may stay in the page cache (page_cache: survives the process, not the
// machine; for files rewritten often, where an fsync would cost each time).
enum class FileFlush { to_disk, page_cache };

// Writes `contents` to a fresh hidden file beside `file` (mode `mode`), flushes
// it as `flush` says and renames it over `file`. Nothing on success; the
// temporary file never stays behind.
std::optional<ReplaceFileFailure> replace_file(const std::filesystem::path& file,
                                               std::string_view contents, mode_t mode,
                                               FileFlush flush = FileFlush::to_disk);

}  // namespace kelvora::common
