#include "common/utf8.hpp"

#include <gtest/gtest.h>

namespace kelvora::common {
namespace {

TEST(Utf8, ValidTextIsUnchanged) {
  for (std::string s : {"", "abc", "Zoë", "日本語", "\xF0\x9F\x98\x80", "\xEF\xBF\xBD"}) {
    EXPECT_TRUE(is_valid_utf8(s)) << s;
    EXPECT_EQ(sanitize_utf8(s), s);
  }
}

TEST(Utf8, InvalidSequencesBecomeReplacementCharacters) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a\xFF"
       "b",
       "a\uFFFD"
       "b"},
      {"\xC3", "\uFFFD"},                                // truncated at the end
      {"\xE2\x82", "\uFFFD"},                            // one maximal subpart, one U+FFFD
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
      {"\xC0\xAF", "\uFFFD\uFFFD"},                      // overlong
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\x80x", "\uFFFDx"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(is_valid_utf8(c.in));
    EXPECT_EQ(sanitize_utf8(c.in), c.out);
  }
}

TEST(Utf8, EncodeRoundTripsAndRepairsSurrogates) {
  EXPECT_EQ(encode_utf8(decode_utf8("héllo 🙂")), "héllo 🙂");
  EXPECT_EQ(encode_utf8(std::u32string{0xD800, U'a', 0x110000}),
            "\uFFFD"
            "a\uFFFD");
}

}  // namespace
}  // namespace kelvora::common
