// reduce-url: each input line is a JSON string (a tab's address); each answer
// line is {"domain","section"} or null.
#include <cstdio>
#include <iostream>
#include <string>

#include "commands.hpp"
#include "common/json.hpp"
#include "tracker/url/reduce_address.hpp"

namespace kelvora::dev {

namespace {

Json answer_for(const std::string& address) {
  const auto reduced = tracker::reduce_address(address);
  if (!reduced) return nullptr;
  return Json{{"domain", reduced->domain}, {"section", reduced->section}};
}

}  // namespace

int run_reduce_url(const Args& args) {
  if (!args.empty()) {
    std::fputs("usage: kelvora-dev reduce-url < JSON string lines\n", stderr);
    return 2;
  }
  std::string line;
  for (long number = 1; std::getline(std::cin, line); ++number) {
    const Json input = Json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (!input.is_string()) {
      std::fprintf(stderr, "kelvora-dev reduce-url: line %ld is not a JSON string\n", number);
      return 1;
    }
    const std::string out =
        answer_for(input.get<std::string>()).dump(-1, ' ', false, Json::error_handler_t::replace);
    std::fputs(out.c_str(), stdout);
    std::fputc('\n', stdout);
  }
  return 0;
}

}  // namespace kelvora::dev
