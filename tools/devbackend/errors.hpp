#pragma once
// Answers in the shapes of the servers the stand-in speaks for: the API
// gateway in front of everything, the auth server, the database server, the
// functions relay, and the stand-in's own /dev/v1 endpoints.
#include <httplib.h>

#include <string_view>

#include "common/json.hpp"

namespace kelvora::devbackend {

void send_json(httplib::Response& res, int status, const Json& body);
void send_no_content(httplib::Response& res);

// 401 from the gateway: no `apikey`, or not the project's key.
void send_api_key_error(httplib::Response& res, bool missing);

// True when the request names an auth API version (a date on or after 2024-01-01).
bool requests_api_version(const httplib::Request& req);

// Auth server error: {"code": "<code>", "message"} for a request that names an
// API version (the version is echoed), else {"code": <status>, "error_code", "msg"}.
void send_auth_error(const httplib::Request& req, httplib::Response& res, int status,
                     std::string_view code, std::string_view message);

// Database error {"code", "message", "details", "hint"}.
void send_rest_error(httplib::Response& res, int status, std::string_view code,
                     std::string_view message, const Json& details = nullptr,
                     const Json& hint = nullptr);
// A refused token (PGRST301, or PGRST303 for a failed claims check) with
// the bearer challenge.
void send_invalid_token(httplib::Response& res, std::string_view message,
                        std::string_view code = "PGRST301");

// Error raised by a function itself: {"error": message}.
void send_function_error(httplib::Response& res, int status, std::string_view message);
// The relay in front of functions failed: plain text and `x-relay-error: true`.
void send_relay_error(httplib::Response& res, int status);

// Error of the stand-in's own endpoints: {"error": message}.
void send_dev_error(httplib::Response& res, int status, std::string_view message);

// Which server a path belongs to, so that generic failures (unknown route,
// injected fault, internal error) answer in that server's shape.
enum class Area { auth, rest, functions, dev, other };
Area area_of(std::string_view path);

// A generic failure in the shape of the path's server.
void send_area_error(const httplib::Request& req, httplib::Response& res, int status,
                     std::string_view code, std::string_view message);

}  // namespace kelvora::devbackend
