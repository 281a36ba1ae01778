#include "screens/formats.hpp"

#include <cmath>
#include <ctime>

#include "common/utf8.hpp"

namespace kelvora::screens {
namespace {

// Math.round of the page's script language: halves go up.
double roundHalfUp(double x) {
  const double whole = std::floor(x);
  return x - whole >= 0.5 ? whole + 1 : whole;
}

std::string twoDigits(int64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// "M:SS" of a whole, non-negative number of seconds.
std::string minutesAndSeconds(int64_t t) {
  return std::to_string(t / 60) + ":" + twoDigits(t % 60);
}

}  // namespace

double boundedSeconds(double seconds) {
  if (std::isnan(seconds) || seconds <= 0) return 0;
  return seconds > MAX_SHOWN_SECONDS ? MAX_SHOWN_SECONDS : seconds;
}

std::string formatClock(double seconds) {
  const auto t = static_cast<int64_t>(std::ceil(boundedSeconds(seconds)));
  const int64_t hours = t / 3600;
  if (hours == 0) return minutesAndSeconds(t);
  return std::to_string(hours) + ":" + twoDigits(t % 3600 / 60) + ":" + twoDigits(t % 60);
}

std::string formatMinutes(double seconds) {
  const auto m = static_cast<int64_t>(roundHalfUp(boundedSeconds(seconds) / 60));
  const int64_t h = m / 60, r = m % 60;
  if (h == 0) return std::to_string(r) + " min";
  if (r == 0) return std::to_string(h) + " h";
  return std::to_string(h) + " h " + std::to_string(r) + " min";
}

std::string totalsSentence(const StateTotals& totals) {
  const StateTotals t = sanitizedTotals(totals);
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

std::string lastTriedText(int64_t epochMs) {
  const time_t seconds = static_cast<time_t>(epochMs / 1000);
  tm local{};
  char text[16] = "";
  if (!localtime_r(&seconds, &local) || !std::strftime(text, sizeof text, "%H:%M:%S", &local))
    return "";
  return std::string("Last tried at ") + text;
}

std::string spokenPairingCode(const std::optional<std::string>& code) {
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

std::string countdownText(std::optional<int64_t> msLeft) {
  if (!msLeft) return "";
  const double secondsLeft = boundedSeconds(static_cast<double>(*msLeft) / 1000);
  return "Code expires in " + minutesAndSeconds(static_cast<int64_t>(roundHalfUp(secondsLeft)));
}

}  // namespace kelvora::screens
