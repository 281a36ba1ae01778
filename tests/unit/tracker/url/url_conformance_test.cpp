// The URL Standard's own test data (web-platform-tests): absolute parsing and
// host to-ASCII, kept beside this file in conformance/ (with its licence).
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

const std::filesystem::path CONFORMANCE_DIR =
    KELVORA_SOURCE_DIR "/tests/unit/tracker/url/conformance/";

// Cases where our host processing (ICU 72's UTS #46 with the newer Unicode
// mappings applied first) answers otherwise than the test data, each with
// its reason. None differ today; a case listed here is reported, and one
// that no longer differs must leave the list.
const std::map<std::string, const char*> KNOWN_DIFFERENCES = {};

// The share of cases that must agree, as browsers do.
constexpr double REQUIRED_AGREEMENT = 0.99;

struct Tally {
  int agreed = 0;
  int differed = 0;
};

// Counts one case; an unlisted difference fails the test, a listed one is
// shown with its reason.
void count(Tally& tally, const std::string& input, const std::string& problem) {
  const auto known = KNOWN_DIFFERENCES.find(input);
  if (problem.empty()) {
    ++tally.agreed;
    if (known != KNOWN_DIFFERENCES.end())
      ADD_FAILURE() << "input " << Json(input).dump() << " agrees now; drop it from the list";
    return;
  }
  ++tally.differed;
  if (known == KNOWN_DIFFERENCES.end())
    ADD_FAILURE() << "input " << Json(input).dump() << ": " << problem;
  else
    std::cout << "known difference " << Json(input).dump() << ": " << problem << " ("
              << known->second << ")\n";
}

void report(const char* what, const Tally& tally) {
  const int total = tally.agreed + tally.differed;
  std::cout << what << ": " << tally.agreed << " of " << total << " agree\n";
  EXPECT_GE(tally.agreed, REQUIRED_AGREEMENT * total) << what;
}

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
  ASSERT_TRUE(data) << "the test data is missing from " << CONFORMANCE_DIR;
  Tally tally;
  for (const auto& entry : *data) {
    if (!entry.is_object() || !entry.value("base", Json()).is_null()) continue;
    const auto input = entry["input"].get<std::string>();
    count(tally, input, mismatch(parse_url(input), entry));
  }
  report("absolute URL cases", tally);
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
  ASSERT_TRUE(data) << "the test data is missing from " << CONFORMANCE_DIR;
  Tally tally;
  for (const auto& entry : *data) {
    if (!entry.is_object()) continue;
    const auto input = entry["input"].get<std::string>();
    count(tally, input, to_ascii_mismatch(input, entry["output"]));
  }
  report("to-ASCII cases", tally);
}

}  // namespace
}  // namespace kelvora::tracker::url
