#pragma once
// UTF-8 decoding that never fails: every invalid sequence becomes U+FFFD.
#include <string>
#include <string_view>

namespace kelvora::common {

inline constexpr char32_t REPLACEMENT_CHARACTER = U'\uFFFD';

// Code points of `bytes`; each maximal invalid subpart (as the Unicode
// standard and the WHATWG Encoding Standard define it) becomes U+FFFD.
std::u32string decode_utf8(std::string_view bytes);

// UTF-8 of `text`; surrogates and values above U+10FFFF become U+FFFD.
std::string encode_utf8(std::u32string_view text);
void append_utf8(std::string& out, char32_t code_point);

// `bytes` as valid UTF-8 (identical when it already is).
std::string sanitize_utf8(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

}  // namespace kelvora::common
