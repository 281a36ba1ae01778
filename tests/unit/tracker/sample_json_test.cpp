// The JSON form of drained samples: member order, null rules, number and
// text forms, and reading it back.
#include "tracker/sample_json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "common/json.hpp"

namespace kelvora::tracker {
namespace {

Sample editor_sample() {
  Sample s;
  s.ts = 1700000000123;
  s.appId = "com.example.Editor";
  s.appName = "Editor";
  s.idleSec = 1.5;
  return s;
}

std::string one(const Sample& s) { return samples_to_json(std::deque<Sample>{s}); }

TEST(SampleJson, WritesAllMembersInOrderWithNullsAndNoSpaces) {
  EXPECT_EQ(one(editor_sample()),
            R"([{"ts":1700000000123,"appId":"com.example.Editor","appName":"Editor",)"
            R"("domain":null,"section":null,"title":null,"idleSec":1.5}])");

  Sample browser = editor_sample();
  browser.appId = "";
  browser.appName = "";
  browser.domain = "example.com";
  browser.section = "";
  browser.title = "A title";
  browser.ts = 0;
  browser.idleSec = 12;
  EXPECT_EQ(one(browser), R"([{"ts":0,"appId":"","appName":"","domain":"example.com","section":"",)"
                          R"("title":"A title","idleSec":12.0}])");
}

TEST(SampleJson, EmptyAndSeveralSamples) {
  EXPECT_EQ(samples_to_json({}), "[]");
  Sample second = editor_sample();
  second.ts += 1000;
  const Json parsed = Json::parse(samples_to_json({editor_sample(), second}));
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed[0]["ts"], 1700000000123u);
  EXPECT_EQ(parsed[1]["ts"], 1700000001123u);
}

TEST(SampleJson, LargestTimestampIsPlainDigits) {
  Sample s = editor_sample();
  s.ts = std::numeric_limits<uint64_t>::max();
  EXPECT_NE(one(s).find(R"("ts":18446744073709551615,)"), std::string::npos);
}

TEST(SampleJson, IdleSecondsFormTable) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {12.0, "12.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {1.5, "1.5"},
      {2.0 / 3.0, "0.6666666666666666"},
      {100000.0, "100000.0"},
      {123456.789, "123456.789"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {1e20, "100000000000000000000.0"},
      {1e21, "1e21"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {5e-324, "5e-324"},
  };
  for (const Case& c : cases) {
    const std::string text = format_idle_seconds(c.value);
    EXPECT_EQ(text, c.text) << c.value;
    // Reads back as the very same double, and is a JSON number.
    const double back = std::strtod(text.c_str(), nullptr);
    EXPECT_EQ(std::memcmp(&back, &c.value, sizeof back), 0) << text;
    EXPECT_TRUE(Json::parse(text).is_number_float()) << text;
  }
}

TEST(SampleJson, NonFiniteIdleSecondsAreNull) {
  for (const double value :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity()}) {
    Sample s = editor_sample();
    s.idleSec = value;
    const Json parsed = Json::parse(one(s));
    EXPECT_TRUE(parsed[0]["idleSec"].is_null());
    EXPECT_EQ(parsed[0].size(), 7u);
  }
}

TEST(SampleJson, TextsAreEscapedAndKeptAsUtf8) {
  struct Case {
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"a\nb\tc\rd\be\ff", R"("a\nb\tc\rd\be\ff")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"\x01\x1f", R"("\u0001\u001f")"},
      {"/ and \x7f", "\"/ and \x7f\""},
      {"Größe 日本 😀", "\"Größe 日本 😀\""},
  };
  for (const Case& c : cases) {
    std::string out;
    append_json_string(out, c.text);
    EXPECT_EQ(out, c.json);
    EXPECT_EQ(Json::parse(out).get<std::string>(), c.text);
  }
}

TEST(SampleJson, InvalidUtf8BecomesReplacementCharacters) {
  Sample s = editor_sample();
  s.appName = "bad\xff\xfe name";
  s.appId = "id\xc3";  // truncated sequence at the end
  s.domain = "ex\xe2\x82.com";
  s.section = "";
  const std::string json = one(s);
  const Json parsed = Json::parse(json);  // valid JSON, no throw
  EXPECT_EQ(parsed[0]["appName"], "bad\uFFFD\uFFFD name");
  EXPECT_EQ(parsed[0]["appId"], "id\uFFFD");
  EXPECT_EQ(parsed[0]["domain"], "ex\uFFFD.com");
}

TEST(SampleJson, WrittenSamplesReadBackAsTheyWere) {
  Sample browser = editor_sample();
  browser.domain = "example.com";
  browser.section = "";
  browser.title = "Größe \"quoted\"";
  browser.idleSec = 2.0 / 3.0;
  Sample unknown_idle = editor_sample();
  unknown_idle.ts = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  unknown_idle.idleSec = std::numeric_limits<double>::infinity();
  const std::deque<Sample> written = {editor_sample(), browser, unknown_idle};

  const std::optional<ReadSamples> read = read_samples(Json::parse(samples_to_json(written)));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->skipped, 0u);
  ASSERT_EQ(read->samples.size(), 3u);
  EXPECT_EQ(read->samples[0], written[0]);
  EXPECT_EQ(read->samples[1], written[1]);
  EXPECT_EQ(read->samples[2].ts, unknown_idle.ts);
  EXPECT_TRUE(std::isnan(read->samples[2].idleSec)) << "written null, read as unknown";
}

TEST(SampleJson, ReadingSkipsWhatIsNoSampleAndReadsOddMembersAsAbsent) {
  EXPECT_FALSE(read_samples(Json::object()));
  EXPECT_FALSE(read_samples(Json("[]")));
  EXPECT_FALSE(read_samples(Json()));
  for (const char* element :
       {R"("not a sample")", "17", "null", "[]", R"({"appId": "no ts"})",
        R"({"ts": "1700000000500"})", R"({"ts": 1.5e12})", R"({"ts": -5})",
        R"({"ts": 9223372036854775808})", R"({"ts": 18446744073709551615})"}) {
    const std::optional<ReadSamples> read = read_samples(Json::array({Json::parse(element)}));
    ASSERT_TRUE(read) << element;
    EXPECT_TRUE(read->samples.empty()) << element;
    EXPECT_EQ(read->skipped, 1u) << element;
  }

  const std::optional<Sample> odd = read_sample(Json::parse(
      R"({"ts": 9223372036854775807, "appId": 7, "appName": null, "domain": 3, "section": [],)"
      R"( "title": {}, "idleSec": "x", "extra": true})"));
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->ts, 9223372036854775807u);
  EXPECT_EQ(odd->appId, "");
  EXPECT_EQ(odd->appName, "");
  EXPECT_FALSE(odd->domain);
  EXPECT_FALSE(odd->section);
  EXPECT_FALSE(odd->title);
  EXPECT_TRUE(std::isnan(odd->idleSec));
  const std::optional<Sample> bare =
      read_sample(Json{{"ts", 0}, {"idleSec", std::numeric_limits<double>::infinity()}});
  ASSERT_TRUE(bare);
  EXPECT_TRUE(std::isnan(bare->idleSec)) << "an infinite idle time is unknown";
}

}  // namespace
}  // namespace kelvora::tracker
