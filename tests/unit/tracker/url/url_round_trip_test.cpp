// Serialising a parsed URL and parsing the text again gives the same URL, for
// inputs assembled at random from the pieces that steer the parser.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tracker/url/parse_url.hpp"

namespace kelvora::tracker::url {
namespace {

constexpr const char* PIECES[] = {
    "http:",     "https:",
    "file:",     "foo:",
    "ws:",       "//",
    "/",         "\\",
    "?",         "#",
    "@",         ":",
    "[",         "]",
    "::",        "1",
    "0x",        "255",
    ".",         "..",
    "%2e",       "%",
    "%41",       "%zz",
    "a",         "B",
    "localhost", "C|",
    "8080",      "-",
    "xn--",      " ",
    "\t",        "\x01",
    "\x7F",      "\xFF",
    "\xC3\x9F",  "\xE3\x80\x82",
    "\xD7\x90",  "\xE2\x80\x8D",
};

std::string random_input(std::mt19937& random) {
  std::string input;
  const auto pieces = random() % 12;
  for (unsigned i = 0; i < pieces; ++i) input += PIECES[random() % std::size(PIECES)];
  return input;
}

TEST(UrlRoundTrip, ReparsingTheHrefGivesTheSameUrl) {
  std::mt19937 random(20240601);
  int parsed = 0;
  for (int i = 0; i < 50000; ++i) {
    const std::string input = random_input(random);
    const auto url = parse_url(input);
    if (!url) continue;
    ++parsed;
    const std::string href = url->href();
    const auto again = parse_url(href);
    ASSERT_TRUE(again.has_value()) << "input " << input << " gave " << href;
    EXPECT_EQ(again->href(), href) << "input " << input;
    EXPECT_EQ(again->host, url->host) << "input " << input;
  }
  EXPECT_GT(parsed, 1000);  // the inputs do reach the parser's later states
}

}  // namespace
}  // namespace kelvora::tracker::url
