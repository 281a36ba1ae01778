#include "tracker/url/idna.hpp"

#include <gtest/gtest.h>

#include "tracker/url/punycode.hpp"

namespace kelvora::tracker::url {
namespace {

// Hyphens and DNS lengths are no concern of URL hosts, though libidn2 checks
// them; these cases pass through the work-arounds around it.
TEST(DomainToAscii, AllowsHyphensAnywhereInNonAsciiLabels) {
  const std::pair<const char*, const char*> cases[] = {
      {"-\xC3\x9F", "xn----qfa"},
      {"\xC3\x9F--", "xn-----fia"},
      {"ab--\xC3\x9F.com", "xn--ab---yna.com"},
      {"-B\xC3\xBC" "cher-.de", "xn---bcher--o2a.de"},
      {"xn----qfa.\xC3\x9F", "xn----qfa.xn--zca"},
  };
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(domain_to_ascii(input), expected) << input;
}

TEST(DomainToAscii, SplitsOnEveryFullStopFormAndKeepsLongLabels) {
  EXPECT_EQ(domain_to_ascii("b\xC3\xBC" "cher\xE3\x80\x82" "DE\xEF\xBC\x8E" "a\xEF\xBD\xA1" "b"),
            "xn--bcher-kva.de.a.b");
  const std::string long_label(70, 'x');
  EXPECT_EQ(domain_to_ascii(long_label + ".\xC3\x9F"), long_label + ".xn--zca");
}

TEST(DomainToAscii, RejectsAceLabelsThatDoNotRoundTrip) {
  for (const char* input : {
           "xn--a.\xC3\x9F",            // decodes to a control character
           "xn--abc-.\xC3\x9F",         // decodes to ASCII only
           "xn--.\xC3\x9F",             // decodes to nothing
           "xn--ZCA\xC3\x9F",           // non-ASCII after the prefix
           "xn--wca.\xC3\x9F",          // U+00DC, which maps to U+00FC
           "\xEF\xBF\xBD.com",          // U+FFFD
           "\xE2\x80\x8D.com",          // a lone zero width joiner
       })
    EXPECT_EQ(domain_to_ascii(input), std::nullopt) << input;
}

TEST(Punycode, RoundTripsAndRejectsMalformedInput) {
  const std::u32string text = U"b\u00FCcher-\U0001F600";
  const auto encoded = punycode_encode(text);
  ASSERT_TRUE(encoded.has_value());
  EXPECT_EQ(punycode_decode(*encoded), text);
  for (const char* bad : {"99999999999", "a\xC3\xA9-", "ab!", "-zzzzzzzzzzzz"})
    EXPECT_EQ(punycode_decode(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace kelvora::tracker::url
