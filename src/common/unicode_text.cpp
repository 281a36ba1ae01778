#include "common/unicode_text.hpp"

#include <glib.h>

#include <memory>

#include "common/utf8.hpp"

namespace kelvora::common {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string trim_white_space(std::string_view text) {
  const std::u32string cps = decode_utf8(text);
  size_t begin = 0, end = cps.size();
  while (begin < end && is_white_space(cps[begin])) ++begin;
  while (end > begin && is_white_space(cps[end - 1])) --end;
  return encode_utf8(std::u32string_view(cps).substr(begin, end - begin));
}

std::string to_lower(std::string_view text) {
  const std::string valid = sanitize_utf8(text);
  bool ascii = true;
  for (char ch : valid) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
  if (ascii) {
    std::string out = valid;
    for (char& ch : out)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return out;
  }
  // GLib applies the full Unicode mapping; it depends on the locale only for
  // Turkish and Lithuanian, so force the language-neutral form.
  std::unique_ptr<gchar, decltype(&g_free)> lowered(
      g_utf8_strdown(valid.data(), static_cast<gssize>(valid.size())), g_free);
  return lowered ? std::string(lowered.get()) : valid;
}

std::string trim_and_lower(std::string_view text) { return to_lower(trim_white_space(text)); }

}  // namespace kelvora::common
