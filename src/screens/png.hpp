#pragma once
// A minimal PNG writer: 8-bit greyscale, one IDAT chunk.
#include <cstdint>
#include <string>
#include <vector>

namespace kelvora::screens {

struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // row by row, 0 black to 255 white
};

// The PNG file bytes of `image`; empty when its size and pixels disagree.
std::string encode_png(const GreyImage& image);

}  // namespace kelvora::screens
