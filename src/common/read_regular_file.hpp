#pragma once
// Reading a stored file that something else may have replaced: a FIFO, a
// device, a folder or a symlink in its place is not read, and nothing
// blocks on it.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace kelvora::common {

// The whole of `file` when it is a regular file (not a symlink) of at most
// `max_bytes`; none when it is absent, anything else, larger or unreadable.
std::optional<std::string> read_regular_file(const std::filesystem::path& file,
                                             std::size_t max_bytes);

}  // namespace kelvora::common
