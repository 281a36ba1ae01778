#pragma once
// ASCII-only case folding, for the names that the wire and the URL Standard
// compare without regard to ASCII case (schemes, hosts, header names, media
// types): bytes outside A-Z, UTF-8 included, stay as they are.
#include <string>
#include <string_view>

namespace kelvora::common {

char ascii_lower(char c);
std::string ascii_lowercase(std::string_view text);
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace kelvora::common
