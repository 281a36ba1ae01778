#include "link/auth_api.hpp"

#include "common/timings.hpp"
#include "link/request_headers.hpp"
#include "link/response_text.hpp"

namespace kelvora::link {

AuthApi::AuthApi(Http& http, BackendEndpoints endpoints, std::string key)
    : http_(http), endpoints_(std::move(endpoints)), key_(std::move(key)) {}

AuthAnswer AuthApi::send(HttpRequest request, bool read_body) {
  if (!request.time_limit) request.time_limit = common::ENGINE_REQUEST_TIME_LIMIT;
  HttpResult result = http_.send(request);
  if (!result) return common::failure(auth_error_from_failure(result.error()));
  const HttpResponse& response = *result;
  if (response.status < 200 || response.status > 299)
    return common::failure(auth_error_from_answer(response));
  if (!read_body || response.body.empty()) return Json(nullptr);
  auto body = parse_json(response.body);
  if (!body) {
    return common::failure(unexpected_auth_answer(
        response.status, "The auth server answered with a body that is not JSON"));
  }
  return std::move(*body);
}

AuthAnswer AuthApi::verify(std::string_view token_hash, std::string_view type) {
  Json body = {
      {"token_hash", token_hash}, {"type", type}, {"gotrue_meta_security", Json::object()}};
  return send(
      {"POST", endpoints_.auth + "/verify", auth_headers(key_, key_, true), json_text(body)}, true);
}

AuthAnswer AuthApi::refresh(std::string_view refresh_token) {
  Json body = {{"refresh_token", refresh_token}};
  return send({"POST", endpoints_.auth + "/token?grant_type=refresh_token",
               auth_headers(key_, key_, true), json_text(body), common::REFRESH_ATTEMPT_TIME_LIMIT},
              true);
}

AuthAnswer AuthApi::user(std::string_view access_token) {
  return send(
      {"GET", endpoints_.auth + "/user", auth_headers(key_, access_token, false), std::nullopt},
      true);
}

common::Result<void, AuthError> AuthApi::logout(std::string_view access_token,
                                                std::string_view scope) {
  AuthAnswer answer = send({"POST", endpoints_.auth + "/logout?scope=" + std::string(scope),
                            auth_headers(key_, access_token, false), std::nullopt},
                           false);
  if (!answer) return common::failure(answer.error());
  return {};
}

}  // namespace kelvora::link
