#include "tokens.hpp"

#include <algorithm>
#include <vector>

#include "crypto.hpp"
#include "json_text.hpp"

namespace kelvora::devbackend {
namespace {

constexpr std::string_view AUDIENCE = "authenticated";

std::vector<std::string_view> split_parts(std::string_view token) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t dot = token.find('.', start);
    parts.push_back(token.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

std::optional<Json> decode_json_part(std::string_view part) {
  const auto bytes = base64url_decode(part);
  if (!bytes) return std::nullopt;
  Json value = Json::parse(*bytes, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

bool string_member(const Json& object, const char* key, std::string& out) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool integer_member(const Json& object, const char* key, int64_t& out) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return false;
  const double v = it->get<double>();
  if (!(v > -1e15 && v < 1e15)) return false;
  out = static_cast<int64_t>(v);
  return true;
}

bool audience_matches(const Json& claims) {
  const auto it = claims.find("aud");
  if (it == claims.end()) return false;
  if (it->is_string()) return it->get<std::string>() == AUDIENCE;
  if (!it->is_array()) return false;
  return std::any_of(it->begin(), it->end(), [](const Json& a) {
    return a.is_string() && a.get<std::string>() == AUDIENCE;
  });
}

}  // namespace

TokenSigner::TokenSigner(std::string secret, std::string issuer)
    : secret_(std::move(secret)), issuer_(std::move(issuer)) {}

std::string TokenSigner::sign(const Json& claims) const {
  static const std::string header = base64url_encode(R"({"alg":"HS256","typ":"JWT"})");
  const std::string signing_input = header + "." + base64url_encode(json_text(claims));
  return signing_input + "." + base64url_encode(hmac_sha256(secret_, signing_input));
}

std::string TokenSigner::issue(const std::string& account_id, const std::string& email,
                               const std::string& session_id, int64_t iat,
                               int64_t lifetime_s) const {
  Json claims = {
      {"iss", issuer_},
      {"sub", account_id},
      {"aud", AUDIENCE},
      {"exp", iat + lifetime_s},
      {"iat", iat},
      {"email", email},
      {"phone", ""},
      {"app_metadata", {{"provider", "email"}, {"providers", Json::array({"email"})}}},
      {"user_metadata", Json::object()},
      {"role", "authenticated"},
      {"aal", "aal1"},
      {"amr", Json::array({{{"method", "otp"}, {"timestamp", iat}}})},
      {"session_id", session_id},
      {"is_anonymous", false},
  };
  return sign(claims);
}

VerifyResult TokenSigner::verify(std::string_view token, int64_t now_s) const {
  const auto parts = split_parts(token);
  if (parts.size() != 3) return TokenError::malformed;
  const auto header = decode_json_part(parts[0]);
  const auto claims = decode_json_part(parts[1]);
  const auto signature = base64url_decode(parts[2]);
  if (!header || !claims || !signature) return TokenError::malformed;
  std::string alg;
  if (!string_member(*header, "alg", alg) || alg != "HS256") return TokenError::malformed;

  const std::string signing_input = std::string(parts[0]) + "." + std::string(parts[1]);
  if (!constant_time_equal(*signature, hmac_sha256(secret_, signing_input)))
    return TokenError::bad_signature;

  AccessClaims out;
  if (!integer_member(*claims, "exp", out.exp)) return TokenError::bad_claims;
  if (out.exp <= now_s) return TokenError::expired;
  integer_member(*claims, "iat", out.iat);
  if (!string_member(*claims, "sub", out.sub) || !is_uuid(out.sub) ||
      !string_member(*claims, "session_id", out.session_id) || !is_uuid(out.session_id) ||
      !string_member(*claims, "role", out.role) || out.role != "authenticated" ||
      !audience_matches(*claims))
    return TokenError::bad_claims;
  string_member(*claims, "email", out.email);
  return out;
}

}  // namespace kelvora::devbackend
