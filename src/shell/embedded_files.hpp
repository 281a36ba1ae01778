#pragma once
// Files compiled into the executable at build time (see embed_tool/).
#include <cstddef>
#include <span>
#include <string_view>

namespace kelvora::shell {

struct EmbeddedFile {
  std::string_view path;      // absolute: "/index.html", "/assets/app.js"
  const unsigned char* data;  // Brotli-compressed bytes
  std::size_t size;           // compressed size
  std::size_t original_size;  // size after decompression
};

// The page's files, Brotli-compressed.
std::span<const EmbeddedFile> embedded_page_files();

// The 32 x 32 tray icon as PNG; empty when the build had none.
std::span<const unsigned char> embedded_tray_icon();

// An image as ARGB32 pixels, row by row, each in network byte order (alpha,
// red, green, blue; not premultiplied): what a StatusNotifierItem's
// IconPixmap carries.
struct EmbeddedPixels {
  int width = 0;
  int height = 0;
  std::span<const unsigned char> argb;  // width * height * 4 bytes
};

// The tray icon's pixels; empty when the build had no icon.
EmbeddedPixels embedded_tray_icon_pixels();
// The same icon at 128 x 128, for trays that draw it larger or at a higher
// scale; empty when the build had none.
EmbeddedPixels embedded_tray_icon_large_pixels();

}  // namespace kelvora::shell
