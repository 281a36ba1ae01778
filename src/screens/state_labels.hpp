#pragma once
// The chip texts of the activity states.
#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "common/timings.hpp"

namespace kelvora::screens {

namespace state_labels_detail {

// "Idle: no typing for <minutes> min" for an idle threshold of `Seconds`
// (or "<seconds> s" when it is not whole minutes), written out at compile
// time, so the text cannot say another time than the rule counts.
template <long long Seconds>
constexpr auto idle_text() {
  static_assert(Seconds > 0);
  constexpr std::string_view HEAD = "Idle: no typing for ";
  constexpr bool IN_MINUTES = Seconds % 60 == 0;
  constexpr std::string_view TAIL = IN_MINUTES ? " min" : " s";
  constexpr long long AMOUNT = IN_MINUTES ? Seconds / 60 : Seconds;
  constexpr std::size_t DIGITS = [] {
    std::size_t count = 0;
    for (auto left = AMOUNT; left > 0; left /= 10) ++count;
    return count;
  }();
  std::array<char, HEAD.size() + DIGITS + TAIL.size()> text{};
  auto at = std::copy(HEAD.begin(), HEAD.end(), text.begin());
  auto left = AMOUNT;
  for (std::size_t i = DIGITS; i > 0; --i, left /= 10)
    at[i - 1] = static_cast<char>('0' + left % 10);
  std::copy(TAIL.begin(), TAIL.end(), at + DIGITS);
  return text;
}

inline constexpr auto IDLE_TEXT = idle_text<common::IDLE_AFTER.count()>();

}  // namespace state_labels_detail

// The idle chip's text, made from the threshold ("Idle: no typing for 3 min").
inline constexpr std::string_view IDLE_LABEL{state_labels_detail::IDLE_TEXT.data(),
                                             state_labels_detail::IDLE_TEXT.size()};

struct StateLabel {
  std::string_view state;
  std::string_view label;
};

inline constexpr std::array<StateLabel, 5> STATE_LABELS{{
    {"work", "Working"},
    {"distract", "Distracted"},
    {"unknown", "Grey zone"},
    {"neutral", "Neutral"},
    {"idle", IDLE_LABEL},
}};

// The entry of `state`, or none for a text that names no state.
std::optional<StateLabel> find_state_label(std::string_view state);

}  // namespace kelvora::screens
