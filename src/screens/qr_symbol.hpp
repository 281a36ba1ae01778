#pragma once
// The pairing QR Code: its content and its module grid.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screens/qr_segments.hpp"

namespace kelvora::screens {

// The address the phone application opens, carrying the code as issued.
inline constexpr std::string_view PAIRING_QR_PREFIX = "kelvora://settings/computer?code=";
std::string pairing_qr_content(std::string_view code);

struct QrSymbol {
  int version = 0;
  int mask = 0;
  SegmentPlan plan;               // the segments it carries
  std::vector<std::string> rows;  // one string per module row: '#' dark, '.' light
};

// `text` (invalid UTF-8 as U+FFFD) as a QR Code of error correction level M
// exactly, in the smallest version that holds the fewest-bits split, with
// the mask of the lowest penalty (a tie goes to the lower mask). None when
// the text is too long for version 40.
std::optional<QrSymbol> encode_qr(std::string_view text);

// The module rows of encode_qr(text); empty when the text is too long.
std::vector<std::string> qr_grid(std::string_view text);

}  // namespace kelvora::screens
