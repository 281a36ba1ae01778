#pragma once
// The fixed names the backend accepts.
#include <algorithm>
#include <array>
#include <string_view>

namespace kelvora::devbackend {

inline constexpr std::array<std::string_view, 5> ACTIVITY_STATES = {"work", "distract", "neutral",
                                                                    "unknown", "idle"};

inline constexpr std::array<std::string_view, 6> PROFILES = {"general", "code",    "design",
                                                             "study",   "writing", "social"};

template <size_t N>
bool is_one_of(const std::array<std::string_view, N>& names, std::string_view value) {
  return std::find(names.begin(), names.end(), value) != names.end();
}

}  // namespace kelvora::devbackend
