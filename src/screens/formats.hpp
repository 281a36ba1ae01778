#pragma once
// Texts for durations, totals and the pairing code as the screens show them.
#include <cstdint>
#include <optional>
#include <string>

#include "screens/activity_summary.hpp"

namespace kelvora::screens {

// The largest number of seconds any format shows (2^53, exact in a double).
inline constexpr double MAX_SHOWN_SECONDS = 9007199254740992.0;

// `seconds` clamped to [0, MAX_SHOWN_SECONDS]; NOT_A_NUMBER gives 0, +infinity the cap.
double bounded_seconds(double seconds);

// Time left as "M:SS", or "H:MM:SS" from one hour; rounded up to whole
// seconds, never below "0:00" (3725.2 gives "1:02:06", 59.01 gives "1:00").
std::string formatClock(double seconds);

// Whole minutes, halves up: "29 min", "1 h", "1 h 30 min"; negatives read "0 min".
std::string formatMinutes(double seconds);

// "This computer: W working, D distracted, G grey or idle." where G counts
// the unknown and idle time together; neutral time is left out.
std::string totalsSentence(const StateTotals& totals);

// Display form of a pairing code: its first four characters (code points),
// "-", then the rest ("ABCD1234" gives "ABCD-1234", "XYZ" gives "XYZ-");
// "..." while there is no code. Invalid UTF-8 shows as U+FFFD.
std::string formatPairingCode(const std::optional<std::string>& code);

// The pairing code as a screen reader should say it: one character at a
// time, with a pause where the display form has its "-" ("ABCD1234" gives
// "A B C D, 1 2 3 4"), so that "J58V" is not read as "J fifty-eight V".
// Empty while there is no code.
std::string spoken_pairing_code(const std::optional<std::string>& code);

// "Code expires in M:SS" for the milliseconds left, rounded to the nearest
// second (halves up) and never below 0:00; empty text without a code.
std::string countdown_text(std::optional<int64_t> ms_left);

// "Last tried at 14:03:09": the local time of day of `epoch_ms`, to the second.
std::string last_tried_text(int64_t epoch_ms);

}  // namespace kelvora::screens
