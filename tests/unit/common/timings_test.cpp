// The README's promises about time hold for the timings the program runs on.
#include "common/timings.hpp"

#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <string>

#include "support/temp_folder.hpp"

namespace kelvora::common {
namespace {

// "once a second", "every five seconds": how the README says an interval.
std::string spelled_every(std::chrono::seconds interval) {
  static constexpr std::array<const char*, 11> WORDS = {
      "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten"};
  const auto n = interval.count();
  if (n == 1) return "once a second";
  if (n < 0 || n >= static_cast<long>(WORDS.size()))
    return "every " + std::to_string(n) + " seconds";
  return std::string("every ") + WORDS[static_cast<std::size_t>(n)] + " seconds";
}

TEST(Timings, TheReadmeTellsHowOftenTheProgramSamplesAndPushes) {
  // The README's lines joined, so that a phrase may wrap.
  const std::string readme = std::regex_replace(
      kelvora::testing::read_file(std::filesystem::path(KELVORA_SOURCE_DIR) / "README.md"),
      std::regex("\\s+"), " ");
  ASSERT_FALSE(readme.empty());
  EXPECT_NE(readme.find("notes " + spelled_every(SAMPLER_TICK_SLEEP)), std::string::npos);
  EXPECT_NE(readme.find("to your Kelvora account " + spelled_every(PUSH_INTERVAL)),
            std::string::npos);
}

}  // namespace
}  // namespace kelvora::common
