#pragma once
// ASCII-only lower-casing, for names that the wire and the URL Standard
// compare without regard to ASCII case (schemes, hosts, header names):
// bytes outside A-Z, UTF-8 included, stay as they are.
#include <string>
#include <string_view>

namespace kelvora::common {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

}  // namespace kelvora::common
