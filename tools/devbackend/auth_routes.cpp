// The auth server: one-time token sign-in, refresh with rotation, the current
// user and sign-out.
#include <algorithm>
#include <optional>

#include "caller.hpp"
#include "errors.hpp"
#include "http_util.hpp"
#include "json_text.hpp"
#include "routes.hpp"
#include "wire_forms.hpp"

namespace kelvora::devbackend {
namespace {

constexpr const char* INVALID_JWT = "invalid JWT: unable to parse or verify signature, ";

Json session_json(Context& ctx, const IssuedSession& issued) {
  const int64_t now_s = ctx.clock.now_ms() / 1000;
  const int64_t lifetime = ctx.settings.token_lifetime_s;
  return {
      {"access_token", ctx.signer.issue(issued.account.id, issued.account.email, issued.session_id,
                                        now_s, lifetime)},
      {"token_type", "bearer"},
      {"expires_in", lifetime},
      {"expires_at", now_s + lifetime},
      {"refresh_token", issued.refresh_token},
      {"user", user_json(issued.account)},
  };
}

void send_rejection(const httplib::Request& req, httplib::Response& res, Rejection why) {
  switch (why) {
    case Rejection::malformed:
      send_auth_error(req, res, 403, "bad_jwt",
                      std::string(INVALID_JWT) + "token is malformed: could not decode token");
      return;
    case Rejection::bad_signature:
      send_auth_error(
          req, res, 403, "bad_jwt",
          std::string(INVALID_JWT) + "token signature is invalid: signature is invalid");
      return;
    case Rejection::expired:
      send_auth_error(req, res, 403, "bad_jwt",
                      std::string(INVALID_JWT) + "token has invalid claims: token is expired");
      return;
    case Rejection::bad_claims:
      send_auth_error(req, res, 403, "bad_jwt",
                      std::string(INVALID_JWT) + "token has invalid claims");
      return;
    case Rejection::session_gone:
      send_auth_error(req, res, 403, "session_not_found",
                      "Session from session_id claim in JWT does not exist");
      return;
    case Rejection::user_gone:
      send_auth_error(req, res, 403, "user_not_found", "User from sub claim in JWT does not exist");
      return;
  }
}

// The caller of an endpoint that needs a signed-in user; answers the error itself.
std::optional<Caller> require_user(Context& ctx, const httplib::Request& req,
                                   httplib::Response& res) {
  const auto token = bearer_token(req);
  if (!token) {
    send_auth_error(req, res, 401, "no_authorization",
                    "This endpoint requires a valid Bearer token");
    return std::nullopt;
  }
  Identity identity = identify(ctx, *token);
  if (const auto* why = std::get_if<Rejection>(&identity)) {
    send_rejection(req, res, *why);
    return std::nullopt;
  }
  return std::get<Caller>(std::move(identity));
}

std::optional<Json> require_json_body(const httplib::Request& req, httplib::Response& res) {
  auto body = object_body(req);
  if (!body)
    send_auth_error(req, res, 400, "bad_json",
                    "Could not parse request body as JSON: expected a JSON object");
  return body;
}

bool is_filled(const Json& body, const char* key) {
  const auto it = body.find(key);
  return it != body.end() && !it->is_null() && !(it->is_string() && it->get<std::string>().empty());
}

void verify(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  const auto body = require_json_body(req, res);
  if (!body) return;
  const auto type = string_field(*body, "type");
  if (!type || type->empty()) {
    send_auth_error(req, res, 400, "validation_failed", "Verify requires a verification type");
    return;
  }
  static constexpr const char* KNOWN_TYPES[] = {
      "signup", "invite", "magiclink", "recovery", "email_change", "email", "sms", "phone_change"};
  if (std::find(std::begin(KNOWN_TYPES), std::end(KNOWN_TYPES), *type) == std::end(KNOWN_TYPES)) {
    send_auth_error(req, res, 400, "validation_failed", "Unsupported verification type");
    return;
  }
  if (is_filled(*body, "email") || is_filled(*body, "phone") || is_filled(*body, "redirect_to")) {
    send_auth_error(req, res, 400, "validation_failed",
                    "Only the token_hash and type should be provided");
    return;
  }
  const auto token_hash = string_field(*body, "token_hash");
  if (!token_hash || token_hash->empty()) {
    send_auth_error(req, res, 400, "validation_failed",
                    "Verify requires either a token or a token hash");
    return;
  }
  // Sign-in tokens of approved codes are magic links; no other type matches them.
  std::optional<IssuedSession> issued;
  if (*type == "magiclink" || *type == "email")
    issued = ctx.store.redeem_one_time_token(*token_hash);
  if (!issued) {
    send_auth_error(req, res, 403, "otp_expired", "Email link is invalid or has expired");
    return;
  }
  send_json(res, 200, session_json(ctx, *issued));
}

void refresh(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  const std::string grant = req.get_param_value("grant_type");
  if (grant != "refresh_token") {
    send_auth_error(req, res, 400, "validation_failed", "unsupported_grant_type");
    return;
  }
  const auto body = require_json_body(req, res);
  if (!body) return;
  const auto token = string_field(*body, "refresh_token");
  if (!token || token->empty()) {
    send_auth_error(req, res, 400, "validation_failed", "Refresh token is required");
    return;
  }
  const RefreshOutcome outcome = ctx.store.refresh(*token);
  if (const auto* issued = std::get_if<IssuedSession>(&outcome)) {
    send_json(res, 200, session_json(ctx, *issued));
    return;
  }
  switch (std::get<RefreshError>(outcome)) {
    case RefreshError::not_found:
      send_auth_error(req, res, 400, "refresh_token_not_found",
                      "Invalid Refresh Token: Refresh Token Not Found");
      return;
    case RefreshError::already_used:
      send_auth_error(req, res, 400, "refresh_token_already_used",
                      "Invalid Refresh Token: Already Used");
      return;
    case RefreshError::session_gone:
      send_auth_error(req, res, 400, "session_not_found",
                      "Invalid Refresh Token: Session Not Found");
      return;
  }
}

void user(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  const auto caller = require_user(ctx, req, res);
  if (caller) send_json(res, 200, user_json(caller->account));
}

void logout(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  const std::string scope = req.has_param("scope") ? req.get_param_value("scope") : "global";
  if (scope != "global" && scope != "local" && scope != "others") {
    send_auth_error(req, res, 400, "validation_failed",
                    "Unsupported logout scope \"" + scope + "\"");
    return;
  }
  const auto caller = require_user(ctx, req, res);
  if (!caller) return;
  const std::string& session_id = caller->claims.session_id;
  if (scope == "local") {
    ctx.store.end_sign_in_session(session_id);
  } else {
    ctx.store.end_account_sign_ins(caller->account.id, scope == "others" ? session_id : "");
  }
  send_no_content(res);
}

using AuthHandler = void (*)(Context&, const httplib::Request&, httplib::Response&);

httplib::Server::Handler with_api_key(Context& ctx, AuthHandler handler) {
  return [&ctx, handler](const httplib::Request& req, httplib::Response& res) {
    if (require_api_key(req, res, ctx.publishable_key)) handler(ctx, req, res);
  };
}

}  // namespace

void add_auth_routes(httplib::Server& server, Context& ctx) {
  add_post(server, "/auth/v1/verify", with_api_key(ctx, verify));
  add_post(server, "/auth/v1/token", with_api_key(ctx, refresh));
  server.Get("/auth/v1/user", with_api_key(ctx, user));
  add_post(server, "/auth/v1/logout", with_api_key(ctx, logout));
}

}  // namespace kelvora::devbackend
