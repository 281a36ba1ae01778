#pragma once
// HS256 access tokens (JWT, RFC 7519) as the auth server issues them.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "common/json.hpp"

namespace kelvora::devbackend {

struct AccessClaims {
  std::string sub;         // account id
  std::string session_id;  // sign-in session
  std::string email;
  std::string role;
  int64_t iat = 0;
  int64_t exp = 0;
};

enum class TokenError {
  malformed,      // not three base64url parts of JSON, or not HS256
  bad_signature,  // signed with another key, or altered
  expired,        // exp is not after now
  bad_claims,     // sub, session_id, role or aud missing or wrong
};

using VerifyResult = std::variant<AccessClaims, TokenError>;

class TokenSigner {
 public:
  TokenSigner(std::string secret, std::string issuer);

  // A signed token for the given claims; `exp` is `iat` plus `lifetime_s`.
  std::string issue(const std::string& account_id, const std::string& email,
                    const std::string& session_id, int64_t iat, int64_t lifetime_s) const;

  // Checks form, algorithm, signature, expiry (against `now_s`) and claims.
  VerifyResult verify(std::string_view token, int64_t now_s) const;

  // Signs arbitrary claims; used to build tokens that verify must reject.
  std::string sign(const Json& claims) const;

 private:
  std::string secret_;
  std::string issuer_;
};

}  // namespace kelvora::devbackend
