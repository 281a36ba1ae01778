#include "screens/formats.hpp"

#include <cmath>
#include <ctime>

#include "common/utf8.hpp"

namespace kelvora::screens {
namespace {

// Math.round of the page's script language: halves go up.
double round_half_up(double x) {
  const double whole = std::floor(x);
  return x - whole >= 0.5 ? whole + 1 : whole;
}

std::string two_digits(int64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// "M:SS" of a whole, non-negative number of seconds.
std::string minutes_and_seconds(int64_t t) {
  return std::to_string(t / 60) + ":" + two_digits(t % 60);
}

}  // namespace

double bounded_seconds(double seconds) {
  if (std::isnan(seconds) || seconds <= 0) return 0;
  return seconds > MAX_SHOWN_SECONDS ? MAX_SHOWN_SECONDS : seconds;
}

std::string formatClock(double seconds) {
  const auto t = static_cast<int64_t>(std::ceil(bounded_seconds(seconds)));
  const int64_t hours = t / 3600;
  if (hours == 0) return minutes_and_seconds(t);
  return std::to_string(hours) + ":" + two_digits(t % 3600 / 60) + ":" + two_digits(t % 60);
}

std::string formatMinutes(double seconds) {
  const auto m = static_cast<int64_t>(round_half_up(bounded_seconds(seconds) / 60));
  const int64_t h = m / 60, r = m % 60;
  if (h == 0) return std::to_string(r) + " min";
  if (r == 0) return std::to_string(h) + " h";
  return std::to_string(h) + " h " + std::to_string(r) + " min";
}

std::string totalsSentence(const StateTotals& totals) {
  const StateTotals t = sanitized_totals(totals);
  return "This computer: " + formatMinutes(t.work) + " working, " + formatMinutes(t.distract) +
         " distracted, " + formatMinutes(t.unknown + t.idle) + " grey or idle.";
}

std::string formatPairingCode(const std::optional<std::string>& code) {
  if (!code) return "...";
  const std::u32string chars = common::decode_utf8(*code);
  const size_t head = chars.size() < 4 ? chars.size() : 4;
  return common::encode_utf8(std::u32string_view(chars).substr(0, head)) + "-" +
         common::encode_utf8(std::u32string_view(chars).substr(head));
}

std::string last_tried_text(int64_t epoch_ms) {
  const time_t seconds = static_cast<time_t>(epoch_ms / 1000);
  tm local{};
  char text[16] = "";
  if (!localtime_r(&seconds, &local) || !std::strftime(text, sizeof text, "%H:%M:%S", &local))
    return "";
  return std::string("Last tried at ") + text;
}

std::string spoken_pairing_code(const std::optional<std::string>& code) {
  if (!code) return "";
  const std::u32string chars = common::decode_utf8(*code);
  std::u32string spoken;
  for (size_t i = 0; i < chars.size(); ++i) {
    if (i == 4)
      spoken += U", ";
    else if (i > 0)
      spoken += U' ';
    spoken += chars[i];
  }
  return common::encode_utf8(spoken);
}

std::string countdown_text(std::optional<int64_t> ms_left) {
  if (!ms_left) return "";
  const double seconds_left = bounded_seconds(static_cast<double>(*ms_left) / 1000);
  return "Code expires in " +
         minutes_and_seconds(static_cast<int64_t>(round_half_up(seconds_left)));
}

}  // namespace kelvora::screens
