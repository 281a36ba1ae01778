#pragma once
// Shared helpers for turning backend answers into error texts.
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"

namespace kelvora::link {

// At most this many bytes of a backend's text end up in an error message.
inline constexpr std::size_t MAX_ERROR_TEXT = 500;

// `text` shortened to MAX_ERROR_TEXT bytes (on a UTF-8 boundary) and made valid UTF-8.
std::string error_text(std::string_view text);

inline constexpr int MAX_JSON_DEPTH = 64;

// The parsed body, or nothing when it is not JSON or nests deeper than
// MAX_JSON_DEPTH. Never throws.
std::optional<Json> parse_json(std::string_view body);

// JSON text of `value`; invalid UTF-8 in its strings becomes U+FFFD instead
// of throwing.
std::string json_text(const Json& value);

// `value[key]` when `value` is an object holding a string there.
std::optional<std::string> string_member(const Json& value, std::string_view key);

// The status text of an answer, or "HTTP " and its number when it has none.
std::string status_text_or_number(std::string_view status_text, int status);

}  // namespace kelvora::link
