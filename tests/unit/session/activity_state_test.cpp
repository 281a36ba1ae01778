#include "session/activity_state.hpp"

#include <gtest/gtest.h>

namespace kelvora::session {
namespace {

TEST(ActivityState, TextsRoundTrip) {
  const std::pair<ActivityState, std::string_view> cases[] = {
      {ActivityState::work, "work"},       {ActivityState::distract, "distract"},
      {ActivityState::neutral, "neutral"}, {ActivityState::unknown, "unknown"},
      {ActivityState::idle, "idle"},
  };
  for (const auto& [state, text] : cases) {
    EXPECT_EQ(state_text(state), text);
    EXPECT_EQ(activity_state_from_text(text), state) << text;
  }
}

TEST(ActivityState, OnlyExactTextsAreStates) {
  for (std::string_view text : {"", "Work", "idle ", " neutral", "distracted", "grey"})
    EXPECT_EQ(activity_state_from_text(text), std::nullopt) << '"' << text << '"';
}

}  // namespace
}  // namespace kelvora::session
