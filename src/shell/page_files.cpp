#include "shell/page_files.hpp"

#include <brotli/decode.h>

#include <array>
#include <utility>

namespace kelvora::shell {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 8> CONTENT_TYPES = {{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".json", "application/json"},
}};

}  // namespace

std::string_view content_type_for(std::string_view path) {
  for (const auto& [extension, type] : CONTENT_TYPES) {
    if (path.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

std::optional<std::string> decompress_brotli(const unsigned char* data, std::size_t size,
                                             std::size_t original_size) {
  // One byte of room more than expected: a stream that is too long fills it.
  std::string out(original_size + 1, '\0');
  std::size_t decoded = out.size();
  BrotliDecoderResult result =
      BrotliDecoderDecompress(size, data, &decoded, reinterpret_cast<uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != original_size) return std::nullopt;
  out.resize(decoded);
  return out;
}

PageAnswer answer_page_path(std::span<const EmbeddedFile> files, std::string_view path) {
  if (path.empty() || path == "/") path = "/index.html";
  for (const EmbeddedFile& file : files) {
    if (file.path != path) continue;
    std::optional<std::string> body = decompress_brotli(file.data, file.size, file.original_size);
    if (!body) break;
    return PageAnswer{200, std::string(content_type_for(path)), std::move(*body)};
  }
  return PageAnswer{404, "text/plain; charset=utf-8", "Not found"};
}

}  // namespace kelvora::shell
