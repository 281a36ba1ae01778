#include "common/unicode_text.hpp"

#include <gtest/gtest.h>

#include "support/fuzz_finding.hpp"

namespace kelvora::common {
namespace {

TEST(UnicodeText, TrimsEveryWhiteSpaceCodePoint) {
  EXPECT_EQ(trim_white_space(" \t\r\n x y \v\f"), "x y");
  EXPECT_EQ(trim_white_space("\u00A0\u2003\u3000name\u2028\u0085"), "name");
  EXPECT_EQ(trim_white_space("\u200Bname"), "\u200Bname");  // zero-width space is no White_Space
  EXPECT_EQ(trim_white_space("   "), "");
  EXPECT_EQ(trim_white_space("\xFF "), "\uFFFD");
}

TEST(UnicodeText, LowerCasingKeepsTheTextAfterANul) {
  // Window names from other programs may hold NUL bytes.
  const std::string finding = testing::fuzz_finding("utf8", "to_lower_nul.bin");
  ASSERT_EQ(finding, std::string("\u00C4\0A", 4));
  EXPECT_EQ(to_lower(finding), std::string("\u00E4\0a", 4));
  EXPECT_EQ(to_lower(std::string("\0\u0130\0\0\u0416\0", 8)),
            std::string("\0i\u0307\0\0\u0436\0", 9));
  EXPECT_EQ(to_lower(std::string("AB\0C", 4)), std::string("ab\0c", 4));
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
