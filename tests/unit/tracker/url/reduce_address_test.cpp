#include "tracker/url/reduce_address.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelvora::tracker {

// NOLINTNEXTLINE(readability-identifier-naming): GoogleTest's own name
void PrintTo(const TabAddress& address, std::ostream* out) {
  *out << "{" << address.domain << ", " << address.section << "}";
}

namespace {

struct Case {
  const char* address;
  std::optional<TabAddress> expected;
};

void expect_table(const std::vector<Case>& cases) {
  for (const auto& [address, expected] : cases)
    EXPECT_EQ(reduce_address(address), expected) << "address " << address;
}

TEST(ReduceAddress, KeepsTheLowerCasedHostAndFirstSegmentOnly) {
  expect_table({
      {"https://WWW.Example.COM:8443/Docs/Page?q=1#top", TabAddress{"www.example.com", "docs"}},
      {"https://user:secret@example.com/inbox/1", TabAddress{"example.com", "inbox"}},
      {"ws://chat.example:80/room", TabAddress{"chat.example", "room"}},
      {"https://example.com./x", TabAddress{"example.com.", "x"}},
      {"https://b\xC3\xBC"
       "cher.de/Buch",
       TabAddress{"xn--bcher-kva.de", "buch"}},
      {"https://docs.example.org/a/./b/../c", TabAddress{"docs.example.org", "a"}},
      {"https://example.com/./../%2E%2e/x/y", TabAddress{"example.com", "x"}},
      {"https://example.com\\Path\\x", TabAddress{"example.com", "path"}},
  });
}

TEST(ReduceAddress, GivesAnEmptySectionWhenThePathHasNoFirstSegment) {
  expect_table({
      {"https://example.com", TabAddress{"example.com", ""}},
      {"https://example.com/", TabAddress{"example.com", ""}},
      {"https://example.com?q=a/b", TabAddress{"example.com", ""}},
      {"https://example.com/?q=a/b#/frag", TabAddress{"example.com", ""}},
      {"https://example.com#/route/x", TabAddress{"example.com", ""}},
      {"https://example.com//double/x", TabAddress{"example.com", ""}},
      {"foo://Host.Example", TabAddress{"host.example", ""}},
      {"foo://host.example?x=/y", TabAddress{"host.example", ""}},
  });
}

TEST(ReduceAddress, PercentEncodesTheSectionAsTheParserSerialisesIt) {
  expect_table({
      {"https://example.com/%C3%A9T%C3%A9/x", TabAddress{"example.com", "%c3%a9t%c3%a9"}},
      {"https://example.com/\xC3\xA9T\xC3\xA9/x", TabAddress{"example.com", "%c3%a9t%c3%a9"}},
      {"https://example.com/a b/", TabAddress{"example.com", "a%20b"}},
      {"https://example.com/%zz/", TabAddress{"example.com", "%zz"}},
      {"https://example.com/{x}^", TabAddress{"example.com", "%7bx%7d%5e"}},
      {"foo://h/Se%41g/x", TabAddress{"h", "se%41g"}},
  });
}

TEST(ReduceAddress, SerialisesAddressHosts) {
  expect_table({
      {"http://192.168.0.1:8080/admin", TabAddress{"192.168.0.1", "admin"}},
      {"http://0x7F.1/", TabAddress{"127.0.0.1", ""}},
      {"http://3232235521/x", TabAddress{"192.168.0.1", "x"}},
      {"http://[2001:DB8:0:0:0::1]:8080/X", TabAddress{"[2001:db8::1]", "x"}},
      {"http://[::ffff:192.0.2.1]/", TabAddress{"[::ffff:c000:201]", ""}},
  });
}

TEST(ReduceAddress, AnswersNoneWithoutAHost) {
  expect_table({
      {"", std::nullopt},
      {"example.com/path", std::nullopt},
      {"/relative/path", std::nullopt},
      {"mailto:someone@example.com", std::nullopt},
      {"about:blank", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"data:text/html,<p>x</p>", std::nullopt},
      {"foo:/path/only", std::nullopt},
      {"foo:///path", std::nullopt},
      {"file:///home/user/notes.txt", std::nullopt},
      {"file://localhost/etc/hosts", std::nullopt},
      {"file:///C:/Users/x", std::nullopt},
  });
  EXPECT_EQ(reduce_address("file://server/Share/x"), (TabAddress{"server", "share"}));
}

TEST(ReduceAddress, AnswersNoneForAddressesTheParserRejects) {
  expect_table({
      {"https://example.com:65536/", std::nullopt},
      {"https://example.com:8o/", std::nullopt},
      {"https://exa mple.com/", std::nullopt},
      {"https://ex%41mple%2Fcom/", std::nullopt},
      {"http://1.2.3.4.5/", std::nullopt},
      {"http://256.1.1.1/", std::nullopt},
      {"http://[1::2::3]/", std::nullopt},
      {"http://[::1/", std::nullopt},
      {"https://user@/x", std::nullopt},
      {"https:///", std::nullopt},
  });
}

TEST(ReduceAddress, StripsOuterControlsAndSpacesAndInnerTabsAndNewlines) {
  expect_table({
      {"  https://example.com/x \n", TabAddress{"example.com", "x"}},
      {"\x01\x1Fhttps://example.com/x\x7F", TabAddress{"example.com", "x%7f"}},  // DEL stays
      {"https://exa\tmple.com/se\nc\rtion/x", TabAddress{"example.com", "section"}},
      {"https://example.com/\xC2\xA0x", TabAddress{"example.com", "%c2%a0x"}},
  });
}

TEST(ReduceAddress, SurvivesInvalidUtf8AndHugeInput) {
  // Invalid bytes read as U+FFFD: a domain cannot hold it, a path escapes it.
  EXPECT_EQ(reduce_address("https://ex\xFF"
                           "ample.com/"),
            std::nullopt);
  EXPECT_EQ(reduce_address("https://example.com/\xFF\xC3"),
            (TabAddress{"example.com", "%ef%bf%bd%ef%bf%bd"}));
  EXPECT_EQ(reduce_address(std::string("https://example.com/a\0b", 23)),
            (TabAddress{"example.com", "a%00b"}));

  const std::string long_segment(1 << 20, 'A');
  EXPECT_EQ(reduce_address("https://example.com/" + long_segment + "/x"),
            (TabAddress{"example.com", std::string(1 << 20, 'a')}));
  std::string many_labels;
  for (int i = 0; i < 100000; ++i) many_labels += "a.";
  EXPECT_EQ(reduce_address("https://" + many_labels + "com/"),
            (TabAddress{many_labels + "com", ""}));
  EXPECT_EQ(reduce_address("http://" + std::string(100000, '1') + "/"), std::nullopt);
  EXPECT_EQ(reduce_address("http://x:" + std::string(100000, '0') + "1/"), (TabAddress{"x", ""}));
  std::string dots = "https://example.com";
  for (int i = 0; i < 100000; ++i) dots += "/..";
  EXPECT_EQ(reduce_address(dots + "/z"), (TabAddress{"example.com", "z"}));
}

}  // namespace
}  // namespace kelvora::tracker
