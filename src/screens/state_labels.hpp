#pragma once
// The chip texts of the activity states.
#include <array>
#include <optional>
#include <string_view>

namespace kelvora::screens {

struct StateLabel {
  std::string_view state;
  std::string_view label;
};

inline constexpr std::array<StateLabel, 5> STATE_LABELS{{
    {"work", "Working"},
    {"distract", "Distracted"},
    {"unknown", "Grey zone"},
    {"neutral", "Neutral"},
    {"idle", "Idle: no typing for 3 min"},
}};

// The entry of `state`, or none for a text that names no state.
std::optional<StateLabel> findStateLabel(std::string_view state);

}  // namespace kelvora::screens
