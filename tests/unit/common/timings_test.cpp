// The README's promises about time hold for the timings the program runs on.
#include "common/timings.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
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

// `text` with each run of white space (line ends too) made one space.
std::string with_single_spaces(const std::string& text) {
  std::string joined;
  for (const char c : text) {
    const bool space = std::isspace(static_cast<unsigned char>(c)) != 0;
    if (!space) {
      joined += c;
    } else if (joined.empty() || joined.back() != ' ') {
      joined += ' ';
    }
  }
  return joined;
}

TEST(Timings, TheReadmeTellsHowOftenTheProgramSamplesAndPushes) {
  // The README's lines joined, so that a phrase may wrap.
  const std::string readme = with_single_spaces(
      kelvora::testing::read_file(std::filesystem::path(KELVORA_SOURCE_DIR) / "README.md"));
  ASSERT_FALSE(readme.empty());
  EXPECT_NE(readme.find("notes " + spelled_every(SAMPLER_TICK_SLEEP)), std::string::npos);
  EXPECT_NE(readme.find("to your Kelvora account " + spelled_every(PUSH_INTERVAL)),
            std::string::npos);
}

}  // namespace
}  // namespace kelvora::common
