#include "common/number_text.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kelvora::common {
namespace {

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

TEST(JsNumberText, ShortestRoundTripInTheScriptLanguagesLayout) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {25, "25"},
      {100, "100"},
      {100.0 / 3, "33.333333333333336"},
      {200.0 / 3, "66.66666666666667"},
      {0.1 + 0.2, "0.30000000000000004"},
      {12.5, "12.5"},
      {0.000001, "0.000001"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {123e-20, "1.23e-18"},
      {1e21, "1e+21"},
      {123456789012345680000.0, "123456789012345680000"},
      {-2.5, "-2.5"},
      {-0.0, "0"},
      {5e-324, "5e-324"},
      {NOT_A_NUMBER, "NaN"},
      {INF, "Infinity"},
  };
  for (const auto& c : cases) EXPECT_EQ(js_number_text(c.value), c.text);
}

}  // namespace
}  // namespace kelvora::common
