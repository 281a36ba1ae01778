#include "tracker/url/uts46_updates.hpp"

#include <array>

#include "common/utf8.hpp"

namespace kelvora::tracker::url {
namespace {

constexpr char32_t IGNORED = 0;

// A run of code points mapped to a run of the same length starting at
// `mapped_first` (or ignored).
struct NewerMapping {
  char32_t first;
  char32_t last;
  char32_t mapped_first;
};

// From the IDNA mapping tables of Unicode 15.1 to 17, where they differ
// from ICU 72's.
constexpr auto NEWER_MAPPINGS = std::to_array<NewerMapping>({
    {U'\u04C0', U'\u04C0', U'\u04CF'},          // CYRILLIC LETTER PALOCHKA
    {U'\u10A0', U'\u10C5', U'\u2D00'},          // Georgian capitals to Nuskhuri
    {U'\u115F', U'\u1160', IGNORED},            // Hangul fillers
    {U'\u17B4', U'\u17B5', IGNORED},            // Khmer inherent vowels
    {U'\u180E', U'\u180E', IGNORED},            // MONGOLIAN VOWEL SEPARATOR
    {U'\u1E9E', U'\u1E9E', U'\u00DF'},          // CAPITAL SHARP S, was "ss"
    {U'\u2061', U'\u2063', IGNORED},            // invisible operators
    {U'\u206A', U'\u206F', IGNORED},            // deprecated format characters
    {U'\u2132', U'\u2132', U'\u214E'},          // TURNED CAPITAL F
    {U'\u2183', U'\u2183', U'\u2184'},          // ROMAN NUMERAL REVERSED ONE HUNDRED
    {U'\u3164', U'\u3164', IGNORED},            // HANGUL FILLER
    {U'\uFFA0', U'\uFFA0', IGNORED},            // HALFWIDTH HANGUL FILLER
    {U'\U0001D173', U'\U0001D17A', IGNORED},    // musical format characters
    {U'\U0002F868', U'\U0002F868', U'\u36FC'},  // compatibility ideographs
    {U'\U0002F874', U'\U0002F874', U'\u5F53'},
    {U'\U0002F91F', U'\U0002F91F', U'\U000243AB'},
    {U'\U0002F95F', U'\U0002F95F', U'\u7AEE'},
    {U'\U0002F9BF', U'\U0002F9BF', U'\u45D7'},
});

const NewerMapping* newer_mapping(char32_t c) {
  for (const NewerMapping& mapping : NEWER_MAPPINGS)
    if (c >= mapping.first && c <= mapping.last) return &mapping;
  return nullptr;
}

}  // namespace

std::string with_newer_uts46_mappings(std::string_view domain) {
  std::string out;
  out.reserve(domain.size());
  for (char32_t c : common::decode_utf8(domain)) {
    const NewerMapping* mapping = newer_mapping(c);
    if (!mapping)
      common::append_utf8(out, c);
    else if (mapping->mapped_first != IGNORED)
      common::append_utf8(out, mapping->mapped_first + (c - mapping->first));
  }
  return out;
}

}  // namespace kelvora::tracker::url
