#include "link/response_text.hpp"

#include "common/utf8.hpp"

namespace kelvora::link {

std::string error_text(std::string_view text) {
  if (text.size() > MAX_ERROR_TEXT) {
    std::size_t cut = MAX_ERROR_TEXT;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text = text.substr(0, cut);
  }
  return common::sanitize_utf8(text);
}

std::optional<Json> parse_json(std::string_view body) {
  // Nesting is bounded so that later writing (which recurses) stays safe.
  bool too_deep = false;
  auto watch_depth = [&too_deep](int depth, Json::parse_event_t, Json&) {
    if (depth > MAX_JSON_DEPTH) too_deep = true;
    return true;
  };
  Json value = Json::parse(body.begin(), body.end(), watch_depth, /*allow_exceptions=*/false);
  if (too_deep || value.is_discarded()) return std::nullopt;
  return value;
}

std::string json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::string> string_member(const Json& value, std::string_view key) {
  if (!value.is_object()) return std::nullopt;
  auto it = value.find(key);
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string status_text_or_number(std::string_view status_text, int status) {
  if (!status_text.empty()) return error_text(status_text);
  return "HTTP " + std::to_string(status);
}

}  // namespace kelvora::link
