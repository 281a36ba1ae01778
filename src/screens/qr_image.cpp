#include "screens/qr_image.hpp"

#include <algorithm>

namespace kelvora::screens {
namespace {

bool is_square_grid(const std::vector<std::string>& rows) {
  return !rows.empty() && std::all_of(rows.begin(), rows.end(), [&](const std::string& r) {
    return r.size() == rows.size();
  });
}

}  // namespace

GreyImage qr_image(const std::vector<std::string>& rows, int size_px) {
  const int size = std::max(size_px, 0);
  GreyImage image{
      size, size,
      std::vector<std::uint8_t>(static_cast<size_t>(size) * static_cast<size_t>(size), 255)};
  if (!is_square_grid(rows)) return image;
  const auto n = static_cast<long>(rows.size());
  for (long y = 0; y < size; ++y) {
    const std::string& row = rows[static_cast<size_t>(y * n / size)];
    for (long x = 0; x < size; ++x)
      if (row[static_cast<size_t>(x * n / size)] == '#')
        image.pixels[static_cast<size_t>(y * size + x)] = 0;
  }
  return image;
}

}  // namespace kelvora::screens
