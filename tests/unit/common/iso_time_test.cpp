#include "common/iso_time.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "support/fuzz_finding.hpp"

namespace kelvora::common {
namespace {

TEST(IsoTime, FormatsUtcWithMilliseconds) {
  EXPECT_EQ(format_iso_utc_ms(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(format_iso_utc_ms(2500), "1970-01-01T00:00:02.500Z");
  EXPECT_EQ(format_iso_utc_ms(1'798'000'000'123), "2026-12-23T04:26:40.123Z");
  EXPECT_EQ(format_iso_utc_ms(951'782'400'000), "2000-02-29T00:00:00.000Z");
  EXPECT_EQ(format_iso_utc_ms(-1), "1969-12-31T23:59:59.999Z");
}

TEST(IsoTime, FormatsTheExtremesOfTheRange) {
  // A pushed segment's server time saturates at the smallest value.
  const std::string finding = testing::fuzz_finding("iso_time", "format_int64_min.bin");
  ASSERT_EQ(finding.size(), sizeof(int64_t));
  int64_t smallest;
  std::memcpy(&smallest, finding.data(), sizeof smallest);  // little-endian, as on this machine
  ASSERT_EQ(smallest, std::numeric_limits<int64_t>::min());
  EXPECT_EQ(format_iso_utc_ms(smallest), "-292275055-05-16T16:47:04.192Z");
  EXPECT_EQ(format_iso_utc_ms(smallest + 86'400'000 - 1), "-292275055-05-17T16:47:04.191Z");
  EXPECT_EQ(format_iso_utc_ms(std::numeric_limits<int64_t>::max()),
            "292278994-08-17T07:12:55.807Z");
}

TEST(IsoTime, ParsesTheBackendsForms) {
  struct Case {
    const char* text;
    int64_t ms;
  } cases[] = {
      {"1970-01-01T00:00:02.500Z", 2500},
      {"2026-12-23T04:26:40.123Z", 1'798'000'000'123},
      {"2026-12-23T04:26:40.123456+00:00", 1'798'000'000'123},
      {"2026-12-23 06:26:40+02:00", 1'798'000'000'000},
      {"2026-12-23T04:26:40.1Z", 1'798'000'000'100},
      {"2026-12-23T04:26Z", 1'797'999'960'000},
  };
  for (const auto& c : cases) {
    auto parsed = parse_iso_ms(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(*parsed, c.ms) << c.text;
  }
}

TEST(IsoTime, RejectsOtherText) {
  for (const char* text :
       {"", "soon", "2026-13-01T00:00:00Z", "2026-02-30T00:00:00Z", "2026-12-23T04:26:40",
        "2026-12-23T04:26:40Zjunk", "2026-12-23T25:00:00Z"})
    EXPECT_FALSE(parse_iso_ms(text)) << text;
}

TEST(HttpDate, ReadsAndWritesTheImfFixdate) {
  EXPECT_EQ(parse_http_date_ms("Sun, 06 Nov 1994 08:49:37 GMT"), 784'111'777'000);
  EXPECT_EQ(format_http_date(784'111'777'999), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(format_http_date(1'798'000'000'000), "Wed, 23 Dec 2026 04:26:40 GMT");
  EXPECT_EQ(parse_http_date_ms(format_http_date(1'798'000'000'000)), 1'798'000'000'000);
  for (const char* text : {"", "Sun, 06 Nov 1994 08:49:37 UTC", "Sunday, 06-Nov-94 08:49:37 GMT",
                           "Sun Nov  6 08:49:37 1994", "Sun, 31 Feb 1994 08:49:37 GMT",
                           "Sun, 06 Nox 1994 08:49:37 GMT", "Sun, 06 Nov 1994 24:49:37 GMT"})
    EXPECT_FALSE(parse_http_date_ms(text)) << text;
}

}  // namespace
}  // namespace kelvora::common
