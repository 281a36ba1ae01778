#include "tracker/sample_json.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/number_text.hpp"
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

bool is_plain_integer(std::string_view number) {
  return number.find_first_of(".e") == std::string_view::npos;
}

constexpr auto MAX_TS = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());

std::optional<uint64_t> read_ts(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto ts = value.get<uint64_t>();
    if (ts > MAX_TS) return std::nullopt;
    return ts;
  }
  if (value.is_number_integer() && value.get<int64_t>() >= 0)
    return static_cast<uint64_t>(value.get<int64_t>());
  return std::nullopt;
}

std::optional<std::string> text_member(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

constexpr double UNKNOWN_IDLE = std::numeric_limits<double>::quiet_NaN();

double finite_or_unknown(double idle) { return std::isfinite(idle) ? idle : UNKNOWN_IDLE; }

double idle_member(const Json& object) {
  const auto it = object.find("idleSec");
  if (it == object.end() || !it->is_number()) return UNKNOWN_IDLE;
  return finite_or_unknown(it->get<double>());
}

void make_valid_utf8(std::string& text) {
  if (!common::is_valid_utf8(text)) text = common::sanitize_utf8(text);
}

void make_valid_utf8(std::optional<std::string>& text) {
  if (text) make_valid_utf8(*text);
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
  // The script language's shortest form, with three JSON touches: negative
  // zero keeps its sign, the exponent drops its "+" ("1e21"), and integral
  // digits get ".0" so that the number reads as a float.
  std::string number = common::js_number_text(value);
  if (value == 0 && std::signbit(value)) number = "-0";
  if (const size_t plus = number.find("e+"); plus != std::string::npos) number.erase(plus + 1, 1);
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

std::optional<Sample> read_sample(const Json& element) {
  if (!element.is_object()) return std::nullopt;
  const auto ts_it = element.find("ts");
  if (ts_it == element.end()) return std::nullopt;
  const std::optional<uint64_t> ts = read_ts(*ts_it);
  if (!ts) return std::nullopt;
  Sample sample;
  sample.ts = *ts;
  sample.appId = text_member(element, "appId").value_or("");
  sample.appName = text_member(element, "appName").value_or("");
  sample.domain = text_member(element, "domain");
  sample.section = text_member(element, "section");
  sample.title = text_member(element, "title");
  sample.idleSec = idle_member(element);
  return sample;
}

std::optional<Sample> as_read_back(Sample sample) {
  if (sample.ts > MAX_TS) return std::nullopt;
  make_valid_utf8(sample.appId);
  make_valid_utf8(sample.appName);
  make_valid_utf8(sample.domain);
  make_valid_utf8(sample.section);
  make_valid_utf8(sample.title);
  sample.idleSec = finite_or_unknown(sample.idleSec);
  return sample;
}

std::optional<ReadSamples> read_samples(const Json& answer) {
  if (!answer.is_array()) return std::nullopt;
  ReadSamples out;
  out.samples.reserve(answer.size());
  for (const Json& element : answer) {
    if (std::optional<Sample> sample = read_sample(element)) {
      out.samples.push_back(std::move(*sample));
    } else {
      ++out.skipped;
    }
  }
  return out;
}

}  // namespace kelvora::tracker
