#include "common/unicode_text.hpp"

#include <gtest/gtest.h>

namespace kelvora::common {
namespace {

TEST(UnicodeText, TrimsEveryWhiteSpaceCodePoint) {
  EXPECT_EQ(trim_white_space(" \t\r\n x y \v\f"), "x y");
  EXPECT_EQ(trim_white_space("\u00A0\u2003\u3000name\u2028\u0085"), "name");
  EXPECT_EQ(trim_white_space("\u200Bname"), "\u200Bname");  // zero-width space is no White_Space
  EXPECT_EQ(trim_white_space("   "), "");
  EXPECT_EQ(trim_white_space("\xFF "), "\uFFFD");
}

TEST(UnicodeText, LowerCasesByTheUnicodeMapping) {
  EXPECT_EQ(to_lower("Com.Google.CHROME"), "com.google.chrome");
  EXPECT_EQ(to_lower("ÄÖÜ ΣΑΣ Ж"), "äöü σας ж");
  EXPECT_EQ(to_lower("İ"), "i\u0307");
  EXPECT_EQ(to_lower("a\xC3"), "a\uFFFD");
  EXPECT_EQ(trim_and_lower("  YouTube.COM\n"), "youtube.com");
}

}  // namespace
}  // namespace kelvora::common
