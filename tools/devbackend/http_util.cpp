#include "http_util.hpp"

#include "common/ascii_text.hpp"
#include "errors.hpp"
#include "json_text.hpp"

namespace kelvora::devbackend {

bool require_api_key(const httplib::Request& req, httplib::Response& res,
                     const std::string& publishable_key) {
  std::string key;
  if (req.has_header("apikey")) {
    key = req.get_header_value("apikey");
  } else if (req.has_param("apikey")) {
    key = req.get_param_value("apikey");
  } else {
    send_api_key_error(res, true);
    return false;
  }
  if (key != publishable_key) {
    send_api_key_error(res, false);
    return false;
  }
  return true;
}

std::optional<std::string> bearer_token(const httplib::Request& req) {
  if (!req.has_header("Authorization")) return std::nullopt;
  const std::string value = req.get_header_value("Authorization");
  constexpr std::string_view SCHEME = "bearer ";
  if (value.size() <= SCHEME.size()) return std::nullopt;
  if (!common::equal_ignoring_ascii_case(std::string_view(value).substr(0, SCHEME.size()), SCHEME))
    return std::nullopt;
  std::string token = value.substr(SCHEME.size());
  while (!token.empty() && token.front() == ' ') token.erase(token.begin());
  while (!token.empty() && token.back() == ' ') token.pop_back();
  if (token.empty()) return std::nullopt;
  return token;
}

std::optional<Json> object_body(const httplib::Request& req) {
  auto value = parse_json(req.body);
  if (!value || !value->is_object()) return std::nullopt;
  return value;
}

void add_post(httplib::Server& server, const std::string& pattern,
              httplib::Server::Handler handler) {
  const httplib::Server::HandlerWithContentReader reading =
      [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& read) {
        httplib::Request with_body = req;
        if (req.has_header("Content-Length") || req.has_header("Transfer-Encoding")) {
          read([&with_body](const char* data, size_t size) {
            with_body.body.append(data, size);
            return true;
          });
        }
        handler(with_body, res);
      };
  server.Post(pattern, reading);
}

bool is_loopback(const httplib::Request& req) {
  return req.remote_addr == "127.0.0.1" || req.remote_addr == "::1" ||
         req.remote_addr.rfind("127.", 0) == 0;
}

}  // namespace kelvora::devbackend
