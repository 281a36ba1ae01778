// screen: one JSON object on stdin, {"screen": "pairing", ...} or
// {"screen": "linked", ...} with the members of screens/screen_input_json.hpp
// -> the screen's view tree (the main element's children) as one JSON line.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "commands.hpp"
#include "common/json.hpp"
#include "screens/browsers_card.hpp"
#include "screens/linked_screen.hpp"
#include "screens/pairing_screen.hpp"
#include "screens/screen_input_json.hpp"

namespace kelvora::dev {
namespace {

int fail(const std::string& reason) {
  std::fprintf(stderr, "kelvora-dev screen: %s\n", reason.c_str());
  return 1;
}

template <typename Input>
int print(const common::Result<Input>& input, Json (*render)(const Input&)) {
  if (!input) return fail(input.error().message);
  std::printf("%s\n", render(*input).dump().c_str());
  std::fflush(stdout);
  return 0;
}

// Any platform's linked screen, the macOS card included: the page tests
// draw the macOS screens too.
Json render_any_linked_screen(const screens::LinkedScreenInput& input) {
  return screens::renderLinkedScreen(input, screens::browsers_card_for_any_platform);
}

}  // namespace

int run_screen(const Args& args) {
  if (!args.empty()) {
    std::fputs("usage: kelvora-dev screen < JSON object\n", stderr);
    return 2;
  }
  const std::string text(std::istreambuf_iterator<char>(std::cin), {});
  const Json input = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (input.is_discarded()) return fail("not valid JSON");
  if (!input.is_object()) return fail("not a JSON object");
  const auto screen = input.find("screen");
  if (screen != input.end() && *screen == "pairing")
    return print(screens::read_pairing_screen_input(input), screens::renderPairingScreen);
  if (screen != input.end() && *screen == "linked")
    return print(screens::read_linked_screen_input(input), render_any_linked_screen);
  return fail("screen must be \"pairing\" or \"linked\"");
}

}  // namespace kelvora::dev
