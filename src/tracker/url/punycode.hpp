#pragma once
// Punycode (RFC 3492): the ASCII form of one Unicode label, without "xn--".
#include <optional>
#include <string>
#include <string_view>

namespace kelvora::tracker::url {

// None only when the label is too long for the arithmetic to stay exact.
std::optional<std::string> punycode_encode(std::u32string_view label);

// None for malformed input (non-basic byte, bad digit, overflow, a code
// point out of range).
std::optional<std::u32string> punycode_decode(std::string_view encoded);

}  // namespace kelvora::tracker::url
