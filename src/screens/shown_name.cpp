#include "screens/shown_name.hpp"

#include "common/utf8.hpp"

namespace kelvora::screens {
namespace {

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// LRE, RLE, PDF, LRO, RLO and LRI, RLI, FSI, PDI.
bool is_direction_control(char32_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

constexpr char32_t ELLIPSIS = U'\u2026';

}  // namespace

std::string shown_name(std::string_view name) {
  std::u32string kept;
  for (char32_t c : common::decode_utf8(name)) {
    if (is_control(c) || is_direction_control(c)) continue;
    if (kept.size() == SHOWN_NAME_LIMIT) {
      kept.push_back(ELLIPSIS);
      break;
    }
    kept.push_back(c);
  }
  return common::encode_utf8(kept);
}

}  // namespace kelvora::screens
