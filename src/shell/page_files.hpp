#pragma once
// Answers for the program's scheme, from the embedded page files: no page
// file is read from disk at run time.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/embedded_files.hpp"

namespace kelvora::shell {

// The content type of a page file by its extension; "application/octet-stream"
// for one the page does not use.
std::string_view content_type_for(std::string_view path);

// `size` Brotli-compressed bytes, expanded; none when they are not a complete
// Brotli stream of exactly `original_size` bytes.
std::optional<std::string> decompress_brotli(const unsigned char* data, std::size_t size,
                                             std::size_t original_size);

struct PageAnswer {
  int status = 404;
  std::string content_type;
  std::string body;
};

// The answer for `path` (the request's path; "/" means "/index.html"):
// the file with its content type, or 404 for anything not embedded.
PageAnswer answer_page_path(std::span<const EmbeddedFile> files, std::string_view path);

}  // namespace kelvora::shell
