#include <gtest/gtest.h>

#include <string>

#include "tracker/url/idna.hpp"

namespace kelvora::tracker::url {
namespace {

// Hosts that browsers accept though IDNA2008 or DNS would not: hyphens
// anywhere, symbols, long labels, empty labels.
TEST(DomainToAscii, AcceptsWhatBrowsersAccept) {
  const std::pair<const char*, const char*> cases[] = {
      {"-\xC3\x9F", "xn----qfa"},
      {"\xC3\x9F--", "xn-----fia"},
      {"ab--\xC3\x9F.com", "xn--ab---yna.com"},
      {"-B\xC3\xBC"
       "cher-.de",
       "xn---bcher--o2a.de"},
      {"xn----qfa.\xC3\x9F", "xn----qfa.xn--zca"},
      {"\xE2\x98\x83.net", "xn--n3h.net"},  // U+2603 SNOWMAN
      {"a\xE2\x80\xA0--", "xn--a---kp0a"},  // U+2020 DAGGER
      {"www.lookout\xE2\x80\xA7net", "www.xn--lookoutnet-406e"},
      {"a..b.\xC3\xA9", "a..b.xn--9ca"},
      {"B\xC3\xBC"
       "cher\xE3\x80\x82"
       "DE\xEF\xBC\x8E"
       "a\xEF\xBD\xA1"
       "b",
       "xn--bcher-kva.de.a.b"},
      {"EXAMPLE.com", "example.com"},
      {"XN--a.xn--zn7c.com", "xn--a.xn--zn7c.com"},  // ASCII names are only lower-cased
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(domain_to_ascii(input), expected) << input;
  const std::string long_label(70, 'x');
  EXPECT_EQ(domain_to_ascii(long_label + ".\xC3\x9F"), long_label + ".xn--zca");
}

// Code points whose mapping changed after ICU 72's Unicode 15.0.
TEST(DomainToAscii, UsesTheNewerUnicodeMappings) {
  const std::pair<const char*, const char*> cases[] = {
      {"\xE1\x82\xA0\xE1\x83\x90.ge", "xn--lod545l.ge"},  // Georgian capital, now mapped
      {"a\xE2\x84\xB2"
       "b.com",
       "xn--ab-4tu.com"},                 // U+2132, now mapped
      {"x\xE3\x85\xA4y.com", "xy.com"},   // U+3164, now ignored
      {"\xE1\xBA\x9E.de", "xn--zca.de"},  // U+1E9E, now U+00DF
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(domain_to_ascii(input), expected) << input;
}

TEST(DomainToAscii, RejectsInvalidLabels) {
  for (const char* input : {
           "xn--a.\xC3\x9F",     // with non-ASCII, "xn--" labels are decoded and checked
           "xn--abc-.\xC3\x9F",  // decodes to ASCII only
           "xn--ZCA\xC3\x9F",    // non-ASCII after the prefix
           "xn--wca.\xC3\x9F",   // U+00DC, which maps to U+00FC
           "\xEF\xBF\xBD.com",   // U+FFFD
           "\xE2\x80\x8D.com",   // a lone zero width joiner (CheckJoiners)
           "\xD7\x90"
           "1a.com",  // Hebrew then a Latin letter (CheckBidi)
           "",
       })
    EXPECT_EQ(domain_to_ascii(input), std::nullopt) << input;
}

}  // namespace
}  // namespace kelvora::tracker::url
