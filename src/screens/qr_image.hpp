#pragma once
// The QR module grid as the pixels of the on-screen drawing surface.
#include <string>
#include <vector>

#include "screens/png.hpp"

namespace kelvora::screens {

inline constexpr int QR_PIXELS = 148;

// The grid scaled to `sizePx` by `sizePx` with no quiet zone: pixel (x, y)
// takes the module (floor(x·n/sizePx), floor(y·n/sizePx)) of the n×n grid;
// '#' is black (0), anything else white (255). An empty or ragged grid
// gives an all-white image.
GreyImage qrImage(const std::vector<std::string>& rows, int sizePx = QR_PIXELS);

}  // namespace kelvora::screens
