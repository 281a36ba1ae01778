#include "common/number_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace kelvora::common {
namespace {

struct ShortestDigits {
  std::array<char, 24> storage{};
  size_t count = 0;  // significant digits, no trailing zeros
  int exponent = 0;  // value = 0.digits × 10^exponent

  std::string_view digits() const { return {storage.data(), count}; }
};

// The shortest round-trip digits of a finite, positive value.
ShortestDigits shortest_digits(double value) {
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::scientific);
  const std::string_view text(buffer.data(), static_cast<size_t>(result.ptr - buffer.data()));
  const size_t e = text.find('e');
  ShortestDigits out;
  for (const char c : text.substr(0, e))
    if (c != '.') out.storage[out.count++] = c;
  while (out.count > 1 && out.storage[out.count - 1] == '0') --out.count;
  const std::string_view exponent = text.substr(e + 1);
  // from_chars takes no '+' sign.
  const size_t skip = exponent.front() == '+' ? 1 : 0;
  std::from_chars(exponent.data() + skip, exponent.data() + exponent.size(), out.exponent);
  out.exponent += 1;
  return out;
}

}  // namespace

std::string js_number_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (value == 0) return "0";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";

  std::string out;
  out.reserve(32);
  if (value < 0) out.push_back('-');
  const ShortestDigits shortest = shortest_digits(std::fabs(value));
  const std::string_view digits = shortest.digits();
  const int n = shortest.exponent;
  const int k = static_cast<int>(digits.size());
  if (k <= n && n <= 21) {
    out.append(digits).append(static_cast<size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits.substr(0, static_cast<size_t>(n)))
        .append(".")
        .append(digits.substr(static_cast<size_t>(n)));
  } else if (-6 < n && n <= 0) {
    out.append("0.").append(static_cast<size_t>(-n), '0').append(digits);
  } else {
    const int e = n - 1;
    out.push_back(digits.front());
    if (k > 1) out.append(".").append(digits.substr(1));
    out.append(e < 0 ? "e-" : "e+").append(std::to_string(std::abs(e)));
  }
  return out;
}

}  // namespace kelvora::common
