#pragma once
// Request helpers shared by the routes.
#include <httplib.h>

#include <optional>
#include <string>

#include "common/json.hpp"

namespace kelvora::devbackend {

// Checks the `apikey` header (or url parameter) against the project key and
// answers the gateway's 401 when it is missing or wrong.
bool require_api_key(const httplib::Request& req, httplib::Response& res,
                     const std::string& publishable_key);

// The token of an `Authorization: Bearer <token>` header, if any.
std::optional<std::string> bearer_token(const httplib::Request& req);

// The body as a JSON object; nothing when it is not one.
std::optional<Json> object_body(const httplib::Request& req);

// Adds a POST route. A request that carries neither Content-Length nor
// Transfer-Encoding has an empty body and is served at once, rather than
// waiting for the client to close its side.
void add_post(httplib::Server& server, const std::string& pattern,
              httplib::Server::Handler handler);

// True for requests from this machine.
bool is_loopback(const httplib::Request& req);

}  // namespace kelvora::devbackend
