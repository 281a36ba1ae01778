#include "link/request_headers.hpp"

#include "kelvora/build_config.hpp"

namespace kelvora::link {
namespace {

HttpHeaders common_headers(std::string_view key) {
  return {{"X-Client-Info", client_info()}, {"apikey", std::string(key)}};
}

std::string bearer(std::string_view token) { return "Bearer " + std::string(token); }

}  // namespace

std::string client_info() {
  return "kelvora-desktop/" + std::string(build_config::VERSION) + " (linux)";
}

HttpHeaders auth_headers(std::string_view key, std::string_view bearer_token, bool json_body) {
  HttpHeaders h = common_headers(key);
  h.push_back({"Authorization", bearer(bearer_token)});
  h.push_back({"X-Supabase-Api-Version", std::string(AUTH_API_VERSION)});
  if (json_body) h.push_back({"Content-Type", std::string(AUTH_JSON_CONTENT_TYPE)});
  return h;
}

HttpHeaders db_headers(std::string_view key, const std::optional<std::string>& access_token) {
  HttpHeaders h = common_headers(key);
  h.push_back({"Authorization", bearer(access_token ? *access_token : key)});
  return h;
}

HttpHeaders function_headers(std::string_view key, const std::optional<std::string>& access_token) {
  HttpHeaders h = common_headers(key);
  if (access_token) h.push_back({"Authorization", bearer(*access_token)});
  return h;
}

}  // namespace kelvora::link
