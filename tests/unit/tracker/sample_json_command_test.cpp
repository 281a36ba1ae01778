// kelvora-dev sample-json: Sample members in, the drain_samples array out.
#include <gtest/gtest.h>

#include "common/json.hpp"
#include "support/run_program.hpp"

namespace kelvora {
namespace {

using testing::run_program;

testing::ProgramResult sample_json(const std::string& input) {
  return run_program({KELVORA_DEV_PROGRAM, "sample-json"}, input);
}

constexpr const char* LINE =
    R"({"ts":1700000000000,"appId":"com.google.Chrome","appName":"Google Chrome",)"
    R"("domain":"example.com","section":"","title":null,"idleSec":12})";

TEST(SampleJsonCommand, WritesTheDrainArray) {
  const auto result = sample_json(std::string(LINE) + "\n\n" +
                                  R"({"idleSec":null,"ts":5,"appId":"","appName":"Ünïcode \u0001",)"
                                  R"("domain":null,"section":null,"title":"t"})"
                                  "\n");
  EXPECT_EQ(result.exit_code, 0) << result.standard_error;
  EXPECT_EQ(result.standard_output,
            R"([{"ts":1700000000000,"appId":"com.google.Chrome","appName":"Google Chrome",)"
            R"("domain":"example.com","section":"","title":null,"idleSec":12.0},)"
            R"({"ts":5,"appId":"","appName":"Ünïcode \u0001","domain":null,"section":null,)"
            R"("title":"t","idleSec":null}])"
            "\n");
}

TEST(SampleJsonCommand, NoLinesGiveAnEmptyArray) {
  const auto result = sample_json("");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.standard_output, "[]\n");
}

TEST(SampleJsonCommand, KeepsTheNewest3600) {
  std::string input;
  for (int ts = 1; ts <= 3601; ++ts)
    input +=
        R"({"ts":)" + std::to_string(ts) +
        R"(,"appId":"a","appName":"A","domain":null,"section":null,"title":null,"idleSec":0.5})"
        "\n";
  const auto result = sample_json(input);
  ASSERT_EQ(result.exit_code, 0);
  const Json drained = Json::parse(result.standard_output);
  ASSERT_EQ(drained.size(), 3600u);
  EXPECT_EQ(drained.front()["ts"], 2);
  EXPECT_EQ(drained.back()["ts"], 3601);
}

TEST(SampleJsonCommand, BadLinesAreReportedWithTheirNumber) {
  const char* bad[] = {
      "not json",
      "[1,2]",
      R"({"ts":1})",
      R"({"ts":-1,"appId":"a","appName":"","domain":null,"section":null,"title":null,"idleSec":1})",
      R"({"ts":1.5,"appId":"a","appName":"","domain":null,"section":null,"title":null,"idleSec":1})",
      R"({"ts":1,"appId":null,"appName":"","domain":null,"section":null,"title":null,"idleSec":1})",
      R"({"ts":1,"appId":"a","appName":"","domain":"x.com","section":null,"title":null,"idleSec":1})",
      R"({"ts":1,"appId":"a","appName":"","domain":null,"section":null,"title":null,"idleSec":"1"})",
      R"({"ts":1,"appId":"a","appName":"","domain":null,"section":null,"title":null,"idleSec":1,"x":0})",
      "{\"ts\":1,\"appId\":\"\xff\",\"appName\":\"\",\"domain\":null,\"section\":null,\"title\":"
      "null,\"idleSec\":1}",
  };
  for (const char* line : bad) {
    const auto result = sample_json(std::string(LINE) + "\n" + line + "\n");
    EXPECT_EQ(result.exit_code, 1) << line;
    EXPECT_EQ(result.standard_output, "") << line;
    EXPECT_NE(result.standard_error.find("line 2:"), std::string::npos) << result.standard_error;
  }
}

TEST(SampleJsonCommand, ArgumentsAreAUsageError) {
  EXPECT_EQ(run_program({KELVORA_DEV_PROGRAM, "sample-json", "extra"}, "").exit_code, 2);
}

}  // namespace
}  // namespace kelvora
