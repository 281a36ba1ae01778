#include "tracker/url/idna.hpp"

#include <idn2.h>

#include <memory>
#include <vector>

#include "common/utf8.hpp"
#include "tracker/url/punycode.hpp"

// libidn2 does the UTS #46 mapping, normalisation and validity checks of
// non-ASCII labels. Where its checks go beyond what a URL host needs, the
// work around it is done here:
// - It checks the DNS lengths of the whole name; labels are therefore handed
//   to it one at a time.
// - It rejects hyphens at a label's ends and in the third and fourth place
//   (CheckHyphens); such a label is converted piece by piece between its
//   hyphens and put together again here.
// - ASCII labels never reach it: they are lower-cased here, and "xn--"
//   labels are decoded here and accepted when converting the decoded text
//   gives the same label back (so it held no mapped or invalid code point).
// It still applies its own Unicode version's tables and IDNA2008's rejection
// of symbols that UTS #46 allows (such as U+2603), and its 63-byte limit for
// a single non-ASCII label.

namespace kelvora::tracker::url {

namespace {

constexpr std::string_view ACE_PREFIX = "xn--";

struct Idn2Free {
  void operator()(char* p) const { idn2_free(p); }
};
using Idn2String = std::unique_ptr<char, Idn2Free>;

bool is_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool is_ascii(std::u32string_view text) {
  for (char32_t c : text)
    if (c >= 0x80) return false;
  return true;
}

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool starts_with_ace_prefix(std::string_view label) {
  return label.size() >= ACE_PREFIX.size() &&
         ascii_lowercase(label.substr(0, ACE_PREFIX.size())) == ACE_PREFIX;
}

// The label separators of UTS #46: full stop and its ideographic, fullwidth
// and halfwidth forms.
bool is_label_separator(char32_t c) {
  return c == U'.' || c == U'\u3002' || c == U'\uFF0E' || c == U'\uFF61';
}

std::vector<std::string> split(const std::u32string& text, bool (*is_separator)(char32_t)) {
  std::vector<std::string> parts(1);
  for (char32_t c : text) {
    if (is_separator(c)) parts.emplace_back();
    else common::append_utf8(parts.back(), c);
  }
  return parts;
}

bool is_hyphen(char32_t c) { return c == U'-'; }

struct Idn2Result {
  int code = IDN2_OK;
  std::string ascii;
};

Idn2Result idn2_label_to_ascii(const std::string& label) {
  char* raw = nullptr;
  const int rc = idn2_to_ascii_8z(label.c_str(), &raw, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
  Idn2String output(raw);
  if (rc != IDN2_OK || !output) return {rc == IDN2_OK ? IDN2_MALLOC : rc, {}};
  return {IDN2_OK, output.get()};
}

// The Unicode text of an ASCII label as libidn2 returned it.
std::optional<std::u32string> to_unicode(std::string_view ascii) {
  if (!starts_with_ace_prefix(ascii)) return std::u32string(ascii.begin(), ascii.end());
  return punycode_decode(ascii.substr(ACE_PREFIX.size()));
}

std::optional<std::string> encode_label(const std::u32string& label) {
  if (is_ascii(label)) return std::string(label.begin(), label.end());
  const auto encoded = punycode_encode(label);
  if (!encoded) return std::nullopt;
  return std::string(ACE_PREFIX) + *encoded;
}

// The label converted between its hyphens, which are kept where they stand.
std::optional<std::string> convert_around_hyphens(const std::string& label) {
  std::u32string joined;
  bool first = true;
  for (const std::string& piece : split(common::decode_utf8(label), is_hyphen)) {
    if (!first) joined += U'-';
    first = false;
    if (piece.empty()) continue;
    const Idn2Result converted = idn2_label_to_ascii(piece);
    if (converted.code != IDN2_OK) return std::nullopt;
    const auto unicode = to_unicode(converted.ascii);
    if (!unicode) return std::nullopt;
    joined += *unicode;
  }
  return encode_label(joined);
}

std::optional<std::string> convert_unicode_label(const std::string& label) {
  const Idn2Result converted = idn2_label_to_ascii(label);
  if (converted.code == IDN2_OK) return converted.ascii;
  if (converted.code == IDN2_2HYPHEN || converted.code == IDN2_HYPHEN_STARTEND)
    return convert_around_hyphens(label);
  return std::nullopt;
}

// An "xn--" label stands when it decodes to non-ASCII text that converts
// back to the same label.
bool is_valid_ace_label(const std::string& lower_label) {
  const auto decoded = punycode_decode(std::string_view(lower_label).substr(ACE_PREFIX.size()));
  if (!decoded || decoded->empty() || is_ascii(*decoded)) return false;
  return convert_unicode_label(common::encode_utf8(*decoded)) == lower_label;
}

std::optional<std::string> label_to_ascii(const std::string& label) {
  if (label.empty()) return label;
  if (is_ascii(label)) {
    std::string lower = ascii_lowercase(label);
    if (starts_with_ace_prefix(lower) && !is_valid_ace_label(lower)) return std::nullopt;
    return lower;
  }
  if (starts_with_ace_prefix(label)) return std::nullopt;
  return convert_unicode_label(label);
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  if (domain.empty()) return std::nullopt;
  if (is_ascii(domain)) return ascii_lowercase(domain);
  std::string result;
  bool first = true;
  for (const std::string& label : split(common::decode_utf8(domain), is_label_separator)) {
    const auto ascii = label_to_ascii(label);
    if (!ascii) return std::nullopt;
    if (!first) result += '.';
    first = false;
    result += *ascii;
  }
  if (result.empty()) return std::nullopt;
  return result;
}

}  // namespace kelvora::tracker::url
