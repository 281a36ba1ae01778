#pragma once
// The five states a stretch of session time can have, and their wire texts.
#include <optional>
#include <string_view>

namespace kelvora::session {

enum class ActivityState { work, distract, neutral, unknown, idle };

// "work", "distract", "neutral", "unknown" or "idle".
std::string_view state_text(ActivityState state);

// The state whose text is exactly `text` (case-sensitive), or none.
std::optional<ActivityState> activity_state_from_text(std::string_view text);

}  // namespace kelvora::session
