#pragma once
// The QR module grid as the pixels of the on-screen drawing surface.
#include <string>
#include <vector>

#include "screens/png.hpp"

namespace kelvora::screens {

inline constexpr int QR_PIXELS = 148;

// The grid scaled to `size_px` by `size_px` with no quiet zone: pixel (x, y)
// takes the module (floor(x·n/size_px), floor(y·n/size_px)) of the n×n grid;
// '#' is black (0), anything else white (255). An empty or ragged grid
// gives an all-white image.
GreyImage qr_image(const std::vector<std::string>& rows, int size_px = QR_PIXELS);

}  // namespace kelvora::screens
