#pragma once
// One request each to the auth server; no retries, no stored state.
#include <optional>
#include <string>

#include "common/json.hpp"
#include "common/result.hpp"
#include "link/auth_error.hpp"
#include "link/backend_address.hpp"
#include "link/http.hpp"

namespace kelvora::link {

// The parsed 2xx answer (null for an empty one), or the error.
using AuthAnswer = common::Result<Json, AuthError>;

class AuthApi {
 public:
  AuthApi(Http& http, BackendEndpoints endpoints, std::string key);

  // POST /verify {"token_hash", "type", "gotrue_meta_security": {}}, the key as bearer.
  AuthAnswer verify(std::string_view token_hash, std::string_view type);
  // POST /token?grant_type=refresh_token {"refresh_token"}, the key as bearer.
  AuthAnswer refresh(std::string_view refresh_token);
  // GET /user with the access token.
  AuthAnswer user(std::string_view access_token);
  // POST /logout?scope=<scope> with the access token and no body; the
  // answer's body is not read.
  common::Result<void, AuthError> logout(std::string_view access_token, std::string_view scope);

 private:
  AuthAnswer send(HttpRequest request, bool read_body);

  Http& http_;
  BackendEndpoints endpoints_;
  std::string key_;
};

}  // namespace kelvora::link
