// UTF-8 repair and the Unicode text helpers on arbitrary bytes (window
// names and classes come from other programs as any bytes at all).
// decode_utf8 is compared with a separate decoder written from the WHATWG
// Encoding Standard's algorithm (each maximal invalid subpart one U+FFFD);
// is_valid_utf8 with GLib's validator (for text without NUL); and
// sanitize_utf8, trim_white_space and to_lower are checked for what their
// callers rely on: valid UTF-8 out, idempotence, no White_Space left at the
// ends, and no text lost (a lower-cased text keeps its NULs).
#include <glib.h>

#include <cstdint>
#include <string>

#include "common/unicode_text.hpp"
#include "common/utf8.hpp"
#include "property_check.hpp"

using namespace kelvora;
using kelvora::fuzz::hex;

namespace {

// The WHATWG UTF-8 decoder, one byte at a time.
std::u32string reference_decode(std::string_view bytes) {
  std::u32string out;
  char32_t cp = 0;
  int needed = 0, seen = 0;
  unsigned lower = 0x80, upper = 0xBF;
  for (size_t i = 0; i < bytes.size();) {
    const unsigned b = static_cast<unsigned char>(bytes[i]);
    if (needed == 0) {
      ++i;
      if (b <= 0x7F) {
        out.push_back(b);
      } else if (b >= 0xC2 && b <= 0xDF) {
        needed = 1;
        cp = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        if (b == 0xE0) lower = 0xA0;
        if (b == 0xED) upper = 0x9F;
        needed = 2;
        cp = b & 0xF;
      } else if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;
        needed = 3;
        cp = b & 0x7;
      } else {
        out.push_back(0xFFFD);
      }
      continue;
    }
    if (b < lower || b > upper) {
      cp = 0;
      needed = seen = 0;
      lower = 0x80;
      upper = 0xBF;
      out.push_back(0xFFFD);
      continue;  // the byte is read again
    }
    ++i;
    lower = 0x80;
    upper = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    if (++seen == needed) {
      out.push_back(cp);
      cp = 0;
      needed = seen = 0;
    }
  }
  if (needed != 0) out.push_back(0xFFFD);
  return out;
}

bool white(char32_t c) { return common::is_white_space(c); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::u32string decoded = common::decode_utf8(bytes);
  FUZZ_CHECK(decoded == reference_decode(bytes),
             "decode differs from the WHATWG decoder: " + hex(bytes));

  const bool valid = common::is_valid_utf8(bytes);
  if (bytes.find('\0') == std::string_view::npos)
    FUZZ_CHECK(valid == static_cast<bool>(g_utf8_validate(
                            bytes.data(), static_cast<gssize>(bytes.size()), nullptr)),
               "is_valid_utf8 and GLib disagree: " + hex(bytes));

  const std::string clean = common::sanitize_utf8(bytes);
  FUZZ_CHECK(common::is_valid_utf8(clean), "sanitize gave invalid UTF-8: " + hex(bytes));
  FUZZ_CHECK(clean == common::encode_utf8(decoded), "sanitize != encode(decode): " + hex(bytes));
  FUZZ_CHECK(valid == (clean == bytes), "valid but changed, or invalid and kept: " + hex(bytes));
  FUZZ_CHECK(common::sanitize_utf8(clean) == clean, "sanitize not idempotent: " + hex(bytes));

  const std::string trimmed = common::trim_white_space(bytes);
  FUZZ_CHECK(common::is_valid_utf8(trimmed), "trim gave invalid UTF-8: " + hex(bytes));
  FUZZ_CHECK(common::trim_white_space(trimmed) == trimmed, "trim not idempotent: " + hex(bytes));
  const std::u32string t = common::decode_utf8(trimmed);
  if (!t.empty())
    FUZZ_CHECK(!white(t.front()) && !white(t.back()), "white space left: " + hex(bytes));
  FUZZ_CHECK(clean.find(trimmed) != std::string::npos,
             "trimmed text is not inside the text: " + hex(bytes));

  const std::string lower = common::to_lower(bytes);
  FUZZ_CHECK(common::is_valid_utf8(lower), "to_lower gave invalid UTF-8: " + hex(bytes));
  size_t nul_in = 0, nul_out = 0;
  for (char c : clean) nul_in += c == '\0';
  for (char c : lower) nul_out += c == '\0';
  FUZZ_CHECK(nul_in == nul_out,
             "to_lower dropped text after a NUL: " + hex(bytes) + " -> " + hex(lower));
  FUZZ_CHECK(common::to_lower(lower) == lower,
             "to_lower not idempotent: " + hex(bytes) + " -> " + hex(lower));
  FUZZ_CHECK(common::trim_and_lower(bytes) == common::to_lower(trimmed),
             "trim_and_lower: " + hex(bytes));
  return 0;
}
