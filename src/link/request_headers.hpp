#pragma once
// The headers of each kind of backend request.
#include <optional>
#include <string>
#include <string_view>

#include "link/http.hpp"

namespace kelvora::link {

inline constexpr std::string_view AUTH_API_VERSION = "2024-01-01";
inline constexpr std::string_view AUTH_JSON_CONTENT_TYPE = "application/json;charset=UTF-8";
inline constexpr std::string_view JSON_CONTENT_TYPE = "application/json";
inline constexpr std::string_view DB_SCHEMA = "public";

// "kelvora-desktop/<version> (linux)".
std::string client_info();

// Auth requests: the key, "Bearer " and `bearer` (the key, or the access
// token where the request acts as the user), the API version, and the JSON
// content type when a body goes along.
HttpHeaders auth_headers(std::string_view key, std::string_view bearer, bool json_body);

// Database requests: the key, and the access token as bearer — or the key
// itself when there is no session.
HttpHeaders db_headers(std::string_view key, const std::optional<std::string>& access_token);

// Function requests: the key, and the access token as bearer only when
// there is a session; the key is never a bearer token here.
HttpHeaders function_headers(std::string_view key, const std::optional<std::string>& access_token);

}  // namespace kelvora::link
