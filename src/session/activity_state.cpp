#include "session/activity_state.hpp"

#include <array>
#include <utility>

namespace kelvora::session {
namespace {

constexpr std::array<std::pair<ActivityState, std::string_view>, 5> STATE_TEXTS{{
    {ActivityState::work, "work"},
    {ActivityState::distract, "distract"},
    {ActivityState::neutral, "neutral"},
    {ActivityState::unknown, "unknown"},
    {ActivityState::idle, "idle"},
}};

}  // namespace

std::string_view state_text(ActivityState state) {
  for (const auto& [value, text] : STATE_TEXTS)
    if (value == state) return text;
  return "unknown";  // unreachable for a valid enumerator
}

std::optional<ActivityState> activity_state_from_text(std::string_view text) {
  for (const auto& [value, name] : STATE_TEXTS)
    if (name == text) return value;
  return std::nullopt;
}

}  // namespace kelvora::session
