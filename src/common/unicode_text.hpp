#pragma once
// Unicode-aware trimming and lower-casing of UTF-8 text. Input that is not
// valid UTF-8 is first repaired (invalid sequences become U+FFFD).
#include <string>
#include <string_view>

namespace kelvora::common {

// True for the code points with the Unicode property White_Space.
bool is_white_space(char32_t code_point);

// `text` without White_Space code points at either end.
std::string trim_white_space(std::string_view text);

// The Unicode lower-case mapping of `text` (full mapping, independent of the
// process locale): "İ" becomes "i̇", final sigma becomes "ς". NUL bytes stay
// where they are, with the text after them.
std::string to_lower(std::string_view text);

// Trimmed, then lower-cased.
std::string trim_and_lower(std::string_view text);

}  // namespace kelvora::common
