#pragma once
// Who is calling, from the access token: the checks the auth and database
// servers make on every request that acts as a user.
#include <string_view>
#include <variant>

#include "context.hpp"
#include "store.hpp"
#include "tokens.hpp"

namespace kelvora::devbackend {

struct Caller {
  AccessClaims claims;
  Account account;
};

enum class Rejection { malformed, bad_signature, expired, bad_claims, session_gone, user_gone };

using Identity = std::variant<Caller, Rejection>;

// Verifies signature and expiry against the server clock, then that the
// sign-in session is still alive and its account still exists.
Identity identify(Context& ctx, std::string_view token);

}  // namespace kelvora::devbackend
