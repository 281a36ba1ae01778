#include "caller.hpp"

namespace kelvora::devbackend {

Identity identify(Context& ctx, std::string_view token) {
  const VerifyResult verified = ctx.signer.verify(token, ctx.clock.now_ms() / 1000);
  if (const auto* error = std::get_if<TokenError>(&verified)) {
    switch (*error) {
      case TokenError::malformed:
        return Rejection::malformed;
      case TokenError::bad_signature:
        return Rejection::bad_signature;
      case TokenError::expired:
        return Rejection::expired;
      case TokenError::bad_claims:
        return Rejection::bad_claims;
    }
  }
  const auto& claims = std::get<AccessClaims>(verified);
  const auto account = ctx.store.account_by_id(claims.sub);
  if (!account) return Rejection::user_gone;
  if (!ctx.store.sign_in_alive(claims.session_id, claims.sub)) return Rejection::session_gone;
  return Caller{claims, *account};
}

}  // namespace kelvora::devbackend
