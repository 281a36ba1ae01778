#pragma once
// Numbers written the way the page's script language writes them.
#include <string>

namespace kelvora::common {

// The shortest text that reads back as exactly `value`, laid out like
// ECMAScript's Number-to-String: plain decimals for magnitudes from 1e-6 up to
// below 1e21 ("25", "33.333333333333336", "0.000001"), exponent form beyond
// ("1e+21", "1.5e-7"). NOT_A_NUMBER gives "NaN", infinities "Infinity"/"-Infinity", and
// negative zero "0".
std::string js_number_text(double value);

}  // namespace kelvora::common
