#pragma once
// JSON in and out of request bodies without exceptions.
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"

namespace kelvora::devbackend {

// Compact JSON text; invalid UTF-8 inside strings becomes U+FFFD instead of throwing.
std::string json_text(const Json& value);

// The parsed value, or nothing for text that is not JSON.
std::optional<Json> parse_json(std::string_view text);

// A member that is a string, or nothing.
std::optional<std::string> string_field(const Json& object, const char* key);

}  // namespace kelvora::devbackend
