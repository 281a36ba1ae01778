#pragma once
// Errors of the auth interface, and how the auth server's error answers are
// read into them.
#include <string>
#include <string_view>

#include "link/http.hpp"

namespace kelvora::link {

struct AuthError {
  std::string message;
  int status = 0;    // HTTP status; 0 when no answer came
  std::string code;  // the server's error code, when it gave one
  // The client has no session to act with, or the server said the session
  // is gone (`session_not_found`).
  bool session_missing = false;
  // The request got no answer; such a failure counts as retryable unless
  // the transport said sending again cannot help.
  bool no_answer = false;
  bool transport_retryable = false;
};

// No answer, or one of the statuses 500-504 and 520-530.
bool is_retryable(const AuthError& error);
bool is_retryable_auth_status(int status);

// A refresh failure that may pass (no answer, a time-out, 5xx, 408, 429, or
// a refresh dropped because the session changed meanwhile): the sign-in is
// kept and tried again. Any other answer says the sign-in is gone.
bool is_passing(const AuthError& error);

// A local wait for a token: the stored sign-in exists but cannot be used
// now (its refresh is failing for a passing reason, or its store is locked).
AuthError waiting_for_token_error(std::string_view why);

AuthError session_missing_error();
// A refresh whose result was dropped because a sign-out or a new sign-in
// replaced the stored session while it was under way.
AuthError discarded_refresh_error();
AuthError auth_error_from_failure(const TransportFailure& failure);
// An answer that is not what the call expects (a 2xx that is not a session, say).
AuthError unexpected_auth_answer(int status, std::string_view what);
// Reads a non-2xx answer of the auth server.
AuthError auth_error_from_answer(const HttpResponse& response);

// True when an `X-Supabase-Api-Version` value names a date on or after
// 2024-01-01 (strict "YYYY-MM-DD").
bool api_version_at_least_2024(std::string_view value);

}  // namespace kelvora::link
