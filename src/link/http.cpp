#include "link/http.hpp"

#include "common/ascii_text.hpp"

namespace kelvora::link {

std::optional<std::string> find_header(const HttpHeaders& headers, std::string_view name) {
  for (const auto& h : headers) {
    if (common::equal_ignoring_ascii_case(h.name, name)) return h.value;
  }
  return std::nullopt;
}

bool has_header(const HttpHeaders& headers, std::string_view name) {
  return find_header(headers, name).has_value();
}

}  // namespace kelvora::link
