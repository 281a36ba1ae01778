// ISO-8601 times as the backend writes them: parse_iso_ms on arbitrary
// text, checked against the C library's timegm for the fields it read, and
// the round trips format(parse(x)) -> parse and parse(format(ms)) == ms
// within the years 0000-9999 that the four-digit form can hold; the first 8
// bytes (little-endian) are also formatted as any int64 milliseconds.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "common/iso_time.hpp"
#include "property_check.hpp"

using namespace kelvora;
using kelvora::fuzz::hex;

namespace {

constexpr int64_t MS_0000 = -62167219200000;   // 0000-01-01T00:00:00.000Z
constexpr int64_t MS_10000 = 253402300800000;  // 10000-01-01T00:00:00.000Z

int digits(std::string_view s, size_t at, size_t n) {
  int v = 0;
  for (size_t k = 0; k < n; ++k) v = v * 10 + (s[at + k] - '0');
  return v;
}

// The value by timegm from the fields at their fixed places; the offset and
// fraction are read the way the format allows them.
int64_t oracle(std::string_view s) {
  std::tm tm{};
  tm.tm_year = digits(s, 0, 4) - 1900;
  tm.tm_mon = digits(s, 5, 2) - 1;
  tm.tm_mday = digits(s, 8, 2);
  tm.tm_hour = digits(s, 11, 2);
  tm.tm_min = digits(s, 14, 2);
  size_t i = 16;
  int64_t ms = 0;
  if (i < s.size() && s[i] == ':') {
    tm.tm_sec = digits(s, 17, 2);
    i = 19;
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
      ++i;
      int n = 0;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        if (n < 3) ms = ms * 10 + (s[i] - '0');
        ++n;
        ++i;
      }
      for (; n < 3; ++n) ms *= 10;
    }
  }
  int64_t offset_min = 0;
  if (s[i] == '+' || s[i] == '-') {
    const int sign = s[i] == '-' ? -1 : 1;
    const int oh = digits(s, i + 1, 2);
    size_t j = i + 3;
    if (j < s.size() && s[j] == ':') ++j;
    const int om = j < s.size() ? digits(s, j, 2) : 0;
    offset_min = sign * (oh * 60 + om);
  }
  const int64_t seconds = static_cast<int64_t>(timegm(&tm));
  return seconds * 1000 + ms - offset_min * 60'000;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto ms = common::parse_iso_ms(text)) {
    FUZZ_CHECK(*ms == oracle(text), "parse " + std::string(text) + " = " + std::to_string(*ms) +
                                        ", timegm " + std::to_string(oracle(text)));
    if (*ms >= MS_0000 && *ms < MS_10000) {
      const std::string formatted = common::format_iso_utc_ms(*ms);
      const auto again = common::parse_iso_ms(formatted);
      FUZZ_CHECK(again && *again == *ms, "format(parse(" + hex(text) + ")) = " + formatted);
    }
  }
  if (size >= 8) {
    int64_t ms;
    std::memcpy(&ms, data, sizeof ms);
    const std::string formatted = common::format_iso_utc_ms(ms);
    // Any value, also far outside the years 0000-9999: the time of day is
    // the value's remainder in a day.
    const std::string_view clock = std::string_view(formatted).substr(formatted.size() - 13);
    const int64_t of_day =
        ((digits(clock, 0, 2) * 60 + digits(clock, 3, 2)) * 60 + digits(clock, 6, 2)) * 1000 +
        digits(clock, 9, 3);
    FUZZ_CHECK(of_day == (ms % 86'400'000 + 86'400'000) % 86'400'000,
               "time of day of " + std::to_string(ms) + ": " + formatted);
    if (ms >= MS_0000 && ms < MS_10000) {
      const auto back = common::parse_iso_ms(formatted);
      FUZZ_CHECK(back && *back == ms, "parse(format(" + std::to_string(ms) + ")) = " + formatted);
    }
  }
  return 0;
}
