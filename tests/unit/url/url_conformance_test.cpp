// The URL Standard's own test data (web-platform-tests): absolute parsing and
// host to-ASCII. Read from the shared conformance folder beside the checkout.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#include "common/json.hpp"
#include "tracker/url/host.hpp"
#include "tracker/url/parse_url.hpp"

namespace kelvora::tracker::url {
namespace {

const std::filesystem::path CONFORMANCE_DIR = KELVORA_SOURCE_DIR "/../shared/conformance/";

// Where libidn2 2.3.3 (UTS #46 tables of Unicode 14, IDNA2008 tables of
// Unicode 12) answers otherwise than current UTS #46. Each is a known
// difference of the library, not of our parser.
constexpr const char* NV8_SYMBOL =
    "libidn2 rejects a symbol that IDNA2008 disallows and UTS #46 allows (NV8)";
constexpr const char* NEWER_UNICODE = "the UTS #46 mapping changed after Unicode 14";
const std::map<std::string, const char*> SKIPPED_INPUTS = {
    {"ftp://%e2%98%83", NV8_SYMBOL},  // U+2603 SNOWMAN
    {"https://%e2%98%83", NV8_SYMBOL},
    {"-\u2020", NV8_SYMBOL},  // U+2020 DAGGER
    {"a\u2020--", NV8_SYMBOL},
    {"x01234567890123456789012345678901234567890123456789012345678901\u2020", NV8_SYMBOL},
    {"www.lookout\u2027net", NV8_SYMBOL},
    {"\u2665.net", NV8_SYMBOL},
    {"look\u180Eout.net", NEWER_UNICODE},  // now ignored
    {"look\u206Bout.net", NEWER_UNICODE},  // now ignored
    {"\u04C0.com", NEWER_UNICODE},         // now mapped to U+04CF
    {"\u2183.com", NEWER_UNICODE},         // now mapped to U+2184
    {"\U0002F868.com", NEWER_UNICODE},     // now mapped to U+36FC
    {"\u1E9E.com", NEWER_UNICODE},         // now mapped to U+00DF, was "ss"
    {"\u1E9E.foo.com", NEWER_UNICODE},
};

std::optional<Json> load(const std::string& name) {
  std::ifstream in(CONFORMANCE_DIR / name);
  if (!in) return std::nullopt;
  return Json::parse(in);
}

std::string host_with_port(const Url& url) {
  std::string out = url.host.value_or("");
  if (url.port) out += ":" + std::to_string(*url.port);
  return out;
}

// The first mismatch of `url` against `expected`, or "" when it matches.
std::string mismatch(const std::optional<Url>& url, const Json& expected) {
  if (expected.value("failure", false))
    return url ? "parsed as " + url->href() + ", expected failure" : "";
  if (!url) return "failed, expected " + expected["href"].get<std::string>();
  const std::pair<std::string, std::string> fields[] = {
      {"href", url->href()},
      {"host", host_with_port(*url)},
      {"hostname", url->host.value_or("")},
      {"pathname", url->pathname()},
  };
  for (const auto& [name, actual] : fields)
    if (actual != expected[name].get<std::string>())
      return name + " is " + actual + ", expected " + expected[name].get<std::string>();
  return "";
}

TEST(UrlConformance, AbsoluteUrlsParseAsTheStandardsTestDataSays) {
  const auto data = load("urltestdata.json");
  if (!data) GTEST_SKIP() << "no conformance data at " << CONFORMANCE_DIR;
  int passed = 0, skipped = 0;
  for (const auto& entry : *data) {
    if (!entry.is_object() || !entry.value("base", Json()).is_null()) continue;
    const auto input = entry["input"].get<std::string>();
    if (SKIPPED_INPUTS.count(input)) {
      ++skipped;
      continue;
    }
    const std::string problem = mismatch(parse_url(input), entry);
    if (problem.empty()) ++passed;
    else ADD_FAILURE() << "input " << Json(input).dump() << ": " << problem;
  }
  std::cout << "absolute URL cases passed: " << passed << ", skipped: " << skipped << "\n";
}

// As the standard's own harness does: the host of "https://" + input + "/x",
// and the host parser on its own.
std::string to_ascii_mismatch(const std::string& input, const Json& expected) {
  const auto url = parse_url("https://" + input + "/x");
  const auto host = parse_host(input, false);
  if (expected.is_null()) {
    if (url) return "parsed as " + url->href() + ", expected failure";
    return host ? "host parsed as " + serialize_host(*host) + ", expected failure" : "";
  }
  const std::string want = expected.get<std::string>();
  if (!url || url->host != want) return "URL host is " + (url ? *url->host : "failure");
  if (!host || serialize_host(*host) != want) return "host parser disagrees";
  return "";
}

TEST(UrlConformance, HostsConvertToAsciiAsTheStandardsTestDataSays) {
  const auto data = load("toascii.json");
  if (!data) GTEST_SKIP() << "no conformance data at " << CONFORMANCE_DIR;
  int passed = 0, skipped = 0;
  for (const auto& entry : *data) {
    if (!entry.is_object()) continue;
    const auto input = entry["input"].get<std::string>();
    if (SKIPPED_INPUTS.count(input)) {
      ++skipped;
      continue;
    }
    const std::string problem = to_ascii_mismatch(input, entry["output"]);
    if (problem.empty()) ++passed;
    else ADD_FAILURE() << "input " << Json(input).dump() << ": " << problem;
  }
  std::cout << "to-ASCII cases passed: " << passed << ", skipped: " << skipped << "\n";
}

}  // namespace
}  // namespace kelvora::tracker::url
