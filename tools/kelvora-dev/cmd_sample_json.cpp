// sample-json: JSON lines, each one Sample's seven members, in; the exact
// drain_samples array for them out, built by appending them to a real
// Tracker (so the buffer's cap applies) and draining it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <optional>
#include <string>

#include "commands.hpp"
#include "common/json.hpp"
#include "tracker/tracker.hpp"

namespace kelvora::dev {
namespace {

using tracker::Sample;

constexpr std::array<std::string_view, 7> MEMBERS = {"ts",      "appId", "appName", "domain",
                                                     "section", "title", "idleSec"};

struct LineError {
  std::string message;
};

std::string required_text(const Json& object, const char* name) {
  const Json& value = object.at(name);
  if (!value.is_string()) throw LineError{std::string(name) + " must be a string"};
  return value.get<std::string>();
}

std::optional<std::string> text_or_null(const Json& object, const char* name) {
  const Json& value = object.at(name);
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) throw LineError{std::string(name) + " must be a string or null"};
  return value.get<std::string>();
}

Sample sample_from(const Json& object) {
  if (!object.is_object()) throw LineError{"expected a JSON object"};
  for (const std::string_view name : MEMBERS)
    if (!object.contains(name)) throw LineError{"missing member " + std::string(name)};
  for (const auto& [name, value] : object.items())
    if (std::find(MEMBERS.begin(), MEMBERS.end(), name) == MEMBERS.end())
      throw LineError{"unknown member " + name};

  Sample sample;
  const Json& ts = object.at("ts");
  if (!ts.is_number_unsigned() && !(ts.is_number_integer() && ts.get<int64_t>() >= 0))
    throw LineError{"ts must be an unsigned 64-bit integer"};
  sample.ts = ts.get<uint64_t>();
  sample.appId = required_text(object, "appId");
  sample.appName = required_text(object, "appName");
  sample.domain = text_or_null(object, "domain");
  sample.section = text_or_null(object, "section");
  sample.title = text_or_null(object, "title");
  if (sample.domain.has_value() != sample.section.has_value())
    throw LineError{"section must be null exactly when domain is null"};
  const Json& idle = object.at("idleSec");
  if (idle.is_null()) {
    sample.idleSec = std::numeric_limits<double>::quiet_NaN();  // written back as null
  } else if (idle.is_number()) {
    sample.idleSec = idle.get<double>();
  } else {
    throw LineError{"idleSec must be a number or null"};
  }
  return sample;
}

}  // namespace

int run_sample_json(const Args& args) {
  if (!args.empty()) {
    std::fputs("usage: kelvora-dev sample-json < lines\n", stderr);
    return 2;
  }
  tracker::Tracker tracker;
  std::string line;
  for (size_t number = 1; std::getline(std::cin, line); ++number) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    try {
      tracker::append_sample(*tracker.buffer, sample_from(Json::parse(line)));
    } catch (const LineError& error) {
      std::fprintf(stderr, "kelvora-dev sample-json: line %zu: %s\n", number,
                   error.message.c_str());
      return 1;
    } catch (const Json::exception& error) {
      std::fprintf(stderr, "kelvora-dev sample-json: line %zu: %s\n", number, error.what());
      return 1;
    }
  }
  std::cout << tracker::drain_samples(tracker) << '\n';
  return 0;
}

}  // namespace kelvora::dev
