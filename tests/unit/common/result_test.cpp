#include "common/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>

namespace kelvora::common {
namespace {

Result<int> half(int n) {
  if (n % 2 != 0) return failure("odd: " + std::to_string(n), "odd");
  return n / 2;
}

Result<void> even(int n) {
  if (n % 2 != 0) return failure("odd");
  return {};
}

TEST(Result, CarriesTheValueOrTheErrorWithItsCode) {
  const Result<int> good = half(8);
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 4);
  const Result<int> bad = half(7);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), (Error{"odd: 7", "odd"}));
  EXPECT_EQ(bad.value_or(-1), -1);
  EXPECT_THROW((void)bad.value(), std::bad_variant_access);
}

TEST(Result, VoidResultsAndMoveOnlyValues) {
  EXPECT_TRUE(even(2).ok());
  EXPECT_EQ(even(2).error(), Error{});
  EXPECT_EQ(even(3).error().message, "odd");
  Result<std::unique_ptr<int>> owned = std::make_unique<int>(5);
  std::unique_ptr<int> taken = std::move(owned).value();
  EXPECT_EQ(*taken, 5);
  struct Refusal {
    int status;
  };
  Result<std::string, Refusal> refused = failure(Refusal{403});
  EXPECT_EQ(refused.error().status, 403);
}

}  // namespace
}  // namespace kelvora::common
