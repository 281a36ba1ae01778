#pragma once
// The persisted sign-in session: the auth server's session answer, stored as
// it came (JSON text) under AUTH_STORAGE_KEY.
#include <cstdint>
#include <optional>
#include <string>

#include "common/json.hpp"

namespace kelvora::link {

inline constexpr std::string_view AUTH_STORAGE_KEY = "kelvora-desktop-auth";

struct AuthSession {
  std::string access_token;
  std::string token_type;
  int64_t expires_in = 0;
  int64_t expires_at = 0;  // Unix seconds
  std::string refresh_token;
  Json user;    // the account ({"id", "email", ...}) or null
  Json record;  // the whole session object as stored
};

// True when `answer` holds a non-empty `access_token`, `refresh_token` and `expires_in`.
bool is_session_answer(const Json& answer);

// `answer` with `expires_at` set to round(now_ms / 1000) + `expires_in`, on
// this computer's clock from the moment the answer came: an `expires_at` the
// server sent is on the server's clock, which may be hours away from ours,
// and is replaced (kept only when `expires_in` is missing).
Json with_expires_at(Json answer, int64_t now_ms);

// The session a stored record holds: a JSON object with the text members
// `access_token` and `refresh_token` and a numeric `expires_at`. Nothing for
// anything else.
std::optional<AuthSession> session_from_record(const Json& record);

// Milliseconds until the access token expires.
int64_t ms_left(const AuthSession& session, int64_t now_ms);

}  // namespace kelvora::link
