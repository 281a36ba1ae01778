// format: JSON lines {"fn": F, "arg": A} -> the text as a JSON string, one a
// line. F is formatClock or formatMinutes (A seconds), formatPairingCode (A
// the code or null), countdown (A milliseconds left, or null for no code) or
// totalsSentence (A a StateTotals object).
#include <cstdio>
#include <optional>
#include <string>

#include "commands.hpp"
#include "json_lines.hpp"
#include "screens/formats.hpp"
#include "screens/screen_input_json.hpp"

namespace kelvora::dev {
namespace {

struct FormatResult {
  std::optional<std::string> text;
  std::string error;
};

FormatResult seconds(const Json& arg, std::string (*format)(double)) {
  if (!arg.is_number()) return {std::nullopt, "arg must be a number of seconds"};
  return {format(arg.get<double>()), {}};
}

FormatResult format_line(const std::string& fn, const Json& arg) {
  if (fn == "formatClock") return seconds(arg, screens::formatClock);
  if (fn == "formatMinutes") return seconds(arg, screens::formatMinutes);
  if (fn == "formatPairingCode") {
    if (arg.is_null()) return {screens::formatPairingCode(std::nullopt), {}};
    if (!arg.is_string()) return {std::nullopt, "arg must be a string or null"};
    return {screens::formatPairingCode(arg.get<std::string>()), {}};
  }
  if (fn == "countdown") {
    if (arg.is_null()) return {screens::countdown_text(std::nullopt), {}};
    if (!arg.is_number()) return {std::nullopt, "arg must be a number of milliseconds or null"};
    return {screens::countdown_text(screens::milliseconds_from(arg.get<double>())), {}};
  }
  if (fn == "totalsSentence") {
    const auto totals = screens::read_state_totals(arg);
    if (!totals) return {std::nullopt, "arg: " + totals.error().message};
    return {screens::totalsSentence(*totals), {}};
  }
  return {std::nullopt, "unknown fn"};
}

std::optional<std::string> format_object(const Json& line) {
  const auto fn = line.find("fn");
  if (fn == line.end() || !fn->is_string()) return "fn must be a string";
  const auto arg = line.find("arg");
  const FormatResult result =
      format_line(fn->get<std::string>(), arg == line.end() ? Json() : *arg);
  if (!result.text) return result.error;
  std::printf("%s\n", Json(*result.text).dump().c_str());
  return std::nullopt;
}

}  // namespace

int run_format(const Args& args) {
  if (!args.empty()) {
    std::fputs("usage: kelvora-dev format < JSON lines\n", stderr);
    return 2;
  }
  const int status = for_each_json_line("format", format_object);
  std::fflush(stdout);
  return status;
}

}  // namespace kelvora::dev
