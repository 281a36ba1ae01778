#include "common/unicode_text.hpp"

#include <glib.h>

#include "common/ascii_text.hpp"
#include "common/utf8.hpp"

namespace kelvora::common {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string trim_white_space(std::string_view text) {
  const std::u32string cps = decode_utf8(text);
  size_t begin = 0, end = cps.size();
  while (begin < end && is_white_space(cps[begin])) ++begin;
  while (end > begin && is_white_space(cps[end - 1])) --end;
  return encode_utf8(std::u32string_view(cps).substr(begin, end - begin));
}

namespace {

// The full Unicode lower-case mapping of valid UTF-8 without NUL. GLib's
// mapping depends on the locale only for Turkish and Lithuanian, so this
// is the language-neutral form.
std::string lower_nul_free(std::string_view text) {
  g_autofree gchar* lowered = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
  return lowered ? std::string(lowered) : std::string(text);
}

}  // namespace

std::string to_lower(std::string_view text) {
  const std::string valid = sanitize_utf8(text);
  bool ascii = true;
  for (char ch : valid) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
  if (ascii) return ascii_lowercase(valid);
  // GLib stops at a NUL, and texts from other programs may hold one: lower
  // each piece between NULs and keep the NULs.
  std::string out;
  out.reserve(valid.size());
  std::string_view rest = valid;
  for (;;) {
    const size_t nul = rest.find('\0');
    out += lower_nul_free(rest.substr(0, nul));
    if (nul == std::string_view::npos) return out;
    out.push_back('\0');
    rest.remove_prefix(nul + 1);
  }
}

std::string trim_and_lower(std::string_view text) { return to_lower(trim_white_space(text)); }

}  // namespace kelvora::common
