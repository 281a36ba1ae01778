#include "tracker/sample_json.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "common/utf8.hpp"

namespace kelvora::tracker {
namespace {

constexpr std::string_view HEX_DIGITS = "0123456789abcdef";

void append_escaped_valid_utf8(std::string& out, std::string_view text) {
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(HEX_DIGITS[byte >> 4]);
          out.push_back(HEX_DIGITS[byte & 0x0F]);
        } else {
          out.push_back(ch);
        }
    }
  }
}

void append_optional_string(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    append_json_string(out, *text);
  } else {
    out += "null";
  }
}

// "1e+21" -> "1e21", "1e-07" -> "1e-7": the exponent without sign padding.
std::string tidy_exponent(std::string_view number) {
  const size_t e = number.find('e');
  if (e == std::string_view::npos) return std::string(number);
  std::string out(number.substr(0, e + 1));
  size_t i = e + 1;
  if (i < number.size() && number[i] == '-') out.push_back(number[i++]);
  if (i < number.size() && number[i] == '+') ++i;
  while (i + 1 < number.size() && number[i] == '0') ++i;
  out.append(number.substr(i));
  return out;
}

bool is_plain_integer(std::string_view number) {
  return number.find_first_of(".e") == std::string_view::npos;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  if (common::is_valid_utf8(text)) {
    append_escaped_valid_utf8(out, text);
  } else {
    append_escaped_valid_utf8(out, common::sanitize_utf8(text));
  }
  out.push_back('"');
}

std::string format_idle_seconds(double value) {
  if (!std::isfinite(value)) return "null";
  // Plain decimal digits where a reader expects them (as JavaScript writes
  // numbers: 1e-6 <= |value| < 1e21), the exponent form beyond; both with
  // the fewest digits that read back as the same double.
  const double magnitude = std::fabs(value);
  const bool plain = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21);
  std::array<char, 64> buffer{};
  const auto [end, error] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                    plain ? std::chars_format::fixed : std::chars_format::scientific);
  if (error != std::errc()) return "null";  // cannot happen with this buffer size
  std::string number = tidy_exponent(std::string_view(buffer.data(), end - buffer.data()));
  if (is_plain_integer(number)) number += ".0";
  return number;
}

void append_sample_json(std::string& out, const Sample& sample) {
  std::array<char, 24> digits{};
  const auto ts_end = std::to_chars(digits.data(), digits.data() + digits.size(), sample.ts).ptr;
  out += "{\"ts\":";
  out.append(digits.data(), ts_end);
  out += ",\"appId\":";
  append_json_string(out, sample.appId);
  out += ",\"appName\":";
  append_json_string(out, sample.appName);
  out += ",\"domain\":";
  append_optional_string(out, sample.domain);
  out += ",\"section\":";
  append_optional_string(out, sample.section);
  out += ",\"title\":";
  append_optional_string(out, sample.title);
  out += ",\"idleSec\":";
  out += format_idle_seconds(sample.idleSec);
  out.push_back('}');
}

std::string samples_to_json(const std::deque<Sample>& samples) {
  std::string out;
  out.reserve(2 + samples.size() * 128);
  out.push_back('[');
  bool first = true;
  for (const Sample& sample : samples) {
    if (!first) out.push_back(',');
    first = false;
    append_sample_json(out, sample);
  }
  out.push_back(']');
  return out;
}

}  // namespace kelvora::tracker
