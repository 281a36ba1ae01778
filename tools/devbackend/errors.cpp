#include "errors.hpp"

#include "common/iso_time.hpp"
#include "json_text.hpp"

namespace kelvora::devbackend {
namespace {

constexpr const char* API_VERSION_HEADER = "X-Supabase-Api-Version";
constexpr std::string_view FIRST_API_VERSION = "2024-01-01";

bool is_plain_date(std::string_view text) {
  if (text.size() != 10) return false;
  return common::parse_iso_ms(std::string(text) + "T00:00:00Z").has_value();
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

void send_json(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(json_text(body), "application/json; charset=utf-8");
}

void send_no_content(httplib::Response& res) {
  res.status = 204;
  res.body.clear();
}

void send_api_key_error(httplib::Response& res, bool missing) {
  if (missing) {
    send_json(res, 401,
              {{"message", "No API key found in request"},
               {"hint", "No `apikey` request header or url param was found."}});
  } else {
    send_json(res, 401,
              {{"message", "Invalid API key"},
               {"hint", "Double check your Supabase `anon` or `service_role` API key."}});
  }
}

bool requests_api_version(const httplib::Request& req) {
  if (!req.has_header(API_VERSION_HEADER)) return false;
  const std::string value = req.get_header_value(API_VERSION_HEADER);
  // Dates of the same fixed form compare correctly as text.
  return is_plain_date(value) && value >= FIRST_API_VERSION;
}

void send_auth_error(const httplib::Request& req, httplib::Response& res, int status,
                     std::string_view code, std::string_view message) {
  if (requests_api_version(req)) {
    res.set_header(API_VERSION_HEADER, std::string(FIRST_API_VERSION));
    send_json(res, status, {{"code", code}, {"message", message}});
  } else {
    send_json(res, status, {{"code", status}, {"error_code", code}, {"msg", message}});
  }
}

void send_rest_error(httplib::Response& res, int status, std::string_view code,
                     std::string_view message, const Json& details, const Json& hint) {
  send_json(res, status,
            {{"code", code}, {"details", details}, {"hint", hint}, {"message", message}});
}

void send_invalid_token(httplib::Response& res, std::string_view message, std::string_view code) {
  res.set_header("WWW-Authenticate", "Bearer error=\"invalid_token\"");
  send_rest_error(res, 401, code, message);
}

void send_function_error(httplib::Response& res, int status, std::string_view message) {
  send_json(res, status, {{"error", message}});
}

void send_relay_error(httplib::Response& res, int status) {
  res.status = status;
  res.set_header("x-relay-error", "true");
  res.set_content("Relay error: the function could not be reached", "text/plain; charset=utf-8");
}

void send_dev_error(httplib::Response& res, int status, std::string_view message) {
  send_json(res, status, {{"error", message}});
}

Area area_of(std::string_view path) {
  if (starts_with(path, "/auth/v1/")) return Area::auth;
  if (starts_with(path, "/rest/v1/")) return Area::rest;
  if (starts_with(path, "/functions/v1/")) return Area::functions;
  if (starts_with(path, "/dev/v1/")) return Area::dev;
  return Area::other;
}

void send_area_error(const httplib::Request& req, httplib::Response& res, int status,
                     std::string_view code, std::string_view message) {
  switch (area_of(req.path)) {
    case Area::auth:
      send_auth_error(req, res, status, code, message);
      return;
    case Area::rest:
      send_rest_error(res, status, code, message);
      return;
    case Area::functions:
      send_json(res, status, {{"code", code}, {"message", message}});
      return;
    case Area::dev:
    case Area::other:
      send_dev_error(res, status, message);
      return;
  }
}

}  // namespace kelvora::devbackend
