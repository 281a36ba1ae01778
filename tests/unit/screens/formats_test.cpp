#include "screens/formats.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "screens/state_labels.hpp"

namespace kelvora::screens {
namespace {

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

struct SecondsCase {
  double seconds;
  const char* text;
};

TEST(FormatClock, RoundsUpAndPadsBelowAndAboveAnHour) {
  const SecondsCase cases[] = {
      {3725.2, "1:02:06"}, {59.01, "1:00"},     {-3, "0:00"},   {0, "0:00"},
      {0.2, "0:01"},       {59, "0:59"},        {600, "10:00"}, {3599.5, "1:00:00"},
      {3600, "1:00:00"},   {36000, "10:00:00"}, {-0.5, "0:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatClock(c.seconds), c.text) << c.seconds;
}

TEST(FormatMinutes, RoundsHalvesUpAndSplitsHours) {
  const SecondsCase cases[] = {
      {29, "0 min"},   {30, "1 min"},    {3600, "1 h"},       {5400, "1 h 30 min"},
      {-100, "0 min"}, {89.99, "1 min"}, {90, "2 min"},       {3570, "1 h"},
      {7199, "2 h"},   {3629.99, "1 h"}, {3630, "1 h 1 min"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatMinutes(c.seconds), c.text) << c.seconds;
}

TEST(Formats, BadNumbersGetSafeTexts) {
  EXPECT_EQ(formatClock(NOT_A_NUMBER), "0:00");
  EXPECT_EQ(formatClock(-INF), "0:00");
  EXPECT_EQ(formatMinutes(NOT_A_NUMBER), "0 min");
  // Huge and infinite durations are capped at 2^53 seconds.
  EXPECT_EQ(formatClock(INF), "2501999792983:36:32");
  EXPECT_EQ(formatClock(1e300), formatClock(INF));
  EXPECT_EQ(formatMinutes(INF), "2501999792983 h 37 min");
}

TEST(TotalsSentence, CountsGreyAndIdleTogetherAndLeavesNeutralOut) {
  EXPECT_EQ(totalsSentence({}),
            "This computer: 0 min working, 0 min distracted, 0 min grey or idle.");
  EXPECT_EQ(totalsSentence(
                {.work = 5400, .neutral = 999999, .distract = 30, .unknown = 60, .idle = 3540}),
            "This computer: 1 h 30 min working, 1 min distracted, 1 h grey or idle.");
  // Each half alone rounds down; together they make a minute.
  EXPECT_EQ(totalsSentence({.unknown = 15, .idle = 15}),
            "This computer: 0 min working, 0 min distracted, 1 min grey or idle.");
  // A negative or NOT_A_NUMBER total counts as nothing instead of eating into the other.
  EXPECT_EQ(totalsSentence({.work = NOT_A_NUMBER, .unknown = -600, .idle = 120}),
            "This computer: 0 min working, 0 min distracted, 2 min grey or idle.");
}

TEST(FormatPairingCode, SplitsAfterFourCharacters) {
  const struct {
    std::optional<std::string> code;
    const char* text;
  } cases[] = {
      {"ABCD1234", "ABCD-1234"},
      {"XYZ", "XYZ-"},
      {"", "-"},
      {"ABCD", "ABCD-"},
      {"Zoë-ключ", "Zoë--ключ"},  // characters, not bytes
      {"🙂🙂🙂🙂🙂", "🙂🙂🙂🙂-🙂"},
      {"AB\xff"
       "CDE",
       "AB\xEF\xBF\xBD"
       "C-DE"},  // an invalid byte shows as U+FFFD
      {std::nullopt, "..."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatPairingCode(c.code), c.text) << c.code.value_or("(none)");
}

TEST(SpokenPairingCode, OneCharacterAtATimeWithAPauseAtTheDash) {
  const struct {
    std::optional<std::string> code;
    const char* text;
  } cases[] = {
      {"NDVBJ58V", "N D V B, J 5 8 V"},
      {"82FK", "8 2 F K"},
      {"ABCDE", "A B C D, E"},
      {"", ""},
      {"Zoë", "Z o ë"},  // characters, not bytes
      {std::nullopt, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(spoken_pairing_code(c.code), c.text) << c.code.value_or("(none)");
}

TEST(CountdownText, RoundsToTheNearestSecondAndStopsAtZero) {
  const struct {
    std::optional<int64_t> ms;
    const char* text;
  } cases[] = {
      {545000, "Code expires in 9:05"},
      {65400, "Code expires in 1:05"},
      {400, "Code expires in 0:00"},
      {500, "Code expires in 0:01"},
      {59499, "Code expires in 0:59"},
      {59500, "Code expires in 1:00"},
      {-5000, "Code expires in 0:00"},
      {600000, "Code expires in 10:00"},
      {std::numeric_limits<int64_t>::min(), "Code expires in 0:00"},
      {std::nullopt, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(countdown_text(c.ms), c.text) << c.ms.value_or(-1);
  EXPECT_EQ(countdown_text(std::numeric_limits<int64_t>::max()).rfind("Code expires in ", 0), 0u);
}

// The idle text is the threshold's (spelled out below, for 180 s).
TEST(StateLabels, EveryStateHasItsChipText) {
  const std::pair<std::string_view, std::string_view> expected[] = {
      {"work", "Working"},    {"distract", "Distracted"}, {"unknown", "Grey zone"},
      {"neutral", "Neutral"}, {"idle", IDLE_LABEL},
  };
  for (const auto& [state, label] : expected) {
    ASSERT_TRUE(find_state_label(state)) << state;
    EXPECT_EQ(find_state_label(state)->label, label);
  }
  EXPECT_FALSE(find_state_label("Work"));
  EXPECT_FALSE(find_state_label(""));
}

// The idle chip says the threshold it is made from, whatever it is set to.
TEST(StateLabels, TheIdleTextFollowsTheThreshold) {
  auto text = [](const auto& chars) { return std::string(chars.data(), chars.size()); };
  EXPECT_EQ(text(state_labels_detail::idle_text<180>()), "Idle: no typing for 3 min");
  EXPECT_EQ(text(state_labels_detail::idle_text<90>()), "Idle: no typing for 90 s");
  EXPECT_EQ(text(state_labels_detail::idle_text<600>()), "Idle: no typing for 10 min");
  EXPECT_EQ(text(state_labels_detail::idle_text<1>()), "Idle: no typing for 1 s");
}

}  // namespace
}  // namespace kelvora::screens
