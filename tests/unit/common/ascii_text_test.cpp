// ASCII case folding leaves every byte outside A-Z alone, UTF-8 included.
#include "common/ascii_text.hpp"

#include <gtest/gtest.h>

namespace kelvora::common {
namespace {

TEST(AsciiText, OnlyAsciiCapitalsAreLowered) {
  struct Case {
    std::string_view text;
    std::string_view lowered;
  };
  for (const Case& c :
       {Case{"HTTPS", "https"}, Case{"Example.COM:443", "example.com:443"},
        Case{"\xc3\x84rger \xc3\x89T\xc3\xa9", "\xc3\x84rger \xc3\x89t\xc3\xa9"},  // Ä, É, é stay
        Case{"@[`{", "@[`{"}, Case{"", ""}}) {
    EXPECT_EQ(ascii_lowercase(c.text), c.lowered) << c.text;
  }
}

TEST(AsciiText, ComparesIgnoringOnlyAsciiCase) {
  EXPECT_TRUE(equal_ignoring_ascii_case("Content-Type", "content-TYPE"));
  EXPECT_TRUE(equal_ignoring_ascii_case("", ""));
  EXPECT_FALSE(equal_ignoring_ascii_case("X-Relay-Error", "X-Relay-Errors"));
  EXPECT_FALSE(equal_ignoring_ascii_case("\xc3\xa4", "\xc3\x84")) << "ä and Ä differ beyond ASCII";
  EXPECT_FALSE(equal_ignoring_ascii_case("@", "`")) << "neighbours of the letters are not letters";
}

}  // namespace
}  // namespace kelvora::common
