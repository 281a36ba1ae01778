#include "json_lines.hpp"

#include <cstdio>
#include <exception>
#include <iostream>

namespace kelvora::dev {
namespace {

bool is_blank(const std::string& line) {
  return line.find_first_not_of(" \t\r\n") == std::string::npos;
}

void report(std::string_view command, std::size_t line_number, std::string_view reason) {
  std::fprintf(stderr, "kelvora-dev %.*s: line %zu: %.*s\n", static_cast<int>(command.size()),
               command.data(), line_number, static_cast<int>(reason.size()), reason.data());
}

}  // namespace

int for_each_json_line(std::string_view command, const JsonLineHandler& handle) {
  std::string line;
  for (std::size_t number = 1; std::getline(std::cin, line); ++number) {
    if (is_blank(line)) continue;
    const Json object = Json::parse(line, nullptr, /*allow_exceptions=*/false);
    std::optional<std::string> error;
    if (object.is_discarded()) {
      error = "not valid JSON";
    } else if (!object.is_object()) {
      error = "not a JSON object";
    } else {
      try {
        error = handle(object);
      } catch (const std::exception& e) {
        error = e.what();
      }
    }
    if (error) {
      report(command, number, *error);
      return 1;
    }
  }
  return 0;
}

bool read_optional_text(const Json& object, const char* key, std::optional<std::string>& out) {
  const auto member = object.find(key);
  if (member == object.end() || member->is_null()) {
    out.reset();
    return true;
  }
  if (!member->is_string()) return false;
  out = member->get<std::string>();
  return true;
}

}  // namespace kelvora::dev
