#include "link/auth_session.hpp"

#include <cmath>
#include <limits>

#include "link/response_text.hpp"

namespace kelvora::link {
namespace {

// Whole seconds of a JSON number, clamped so later arithmetic cannot overflow.
std::optional<int64_t> whole_seconds(const Json& value) {
  constexpr double LIMIT = 1e15;
  if (value.is_number_integer()) {
    if (value.is_number_unsigned())
      return static_cast<int64_t>(std::min<uint64_t>(value.get<uint64_t>(), 1'000'000'000'000'000));
    return std::clamp<int64_t>(value.get<int64_t>(), -1'000'000'000'000'000, 1'000'000'000'000'000);
  }
  if (value.is_number_float()) {
    double d = value.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return static_cast<int64_t>(std::floor(std::clamp(d, -LIMIT, LIMIT)));
  }
  return std::nullopt;
}

std::optional<int64_t> number_member(const Json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  return whole_seconds(*it);
}

bool non_empty_text(const Json& object, std::string_view key) {
  auto text = string_member(object, key);
  return text && !text->empty();
}

}  // namespace

bool is_session_answer(const Json& answer) {
  if (!answer.is_object()) return false;
  auto expires_in = number_member(answer, "expires_in");
  return non_empty_text(answer, "access_token") && non_empty_text(answer, "refresh_token") &&
         expires_in && *expires_in > 0;
}

Json with_expires_at(Json answer, int64_t now_ms) {
  if (!answer.is_object()) return answer;
  const std::optional<int64_t> lifetime = number_member(answer, "expires_in");
  if (!lifetime && number_member(answer, "expires_at")) return answer;
  const int64_t now_s = (now_ms + 500) / 1000;
  answer["expires_at"] = now_s + lifetime.value_or(0);
  return answer;
}

std::optional<AuthSession> session_from_record(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  auto access = string_member(record, "access_token");
  auto refresh = string_member(record, "refresh_token");
  auto expires_at = number_member(record, "expires_at");
  if (!access || !refresh || !expires_at) return std::nullopt;
  AuthSession s;
  s.access_token = *access;
  s.refresh_token = *refresh;
  s.expires_at = *expires_at;
  s.expires_in = number_member(record, "expires_in").value_or(0);
  s.token_type = string_member(record, "token_type").value_or("");
  auto user = record.find("user");
  if (user != record.end() && user->is_object()) s.user = *user;
  s.record = record;
  return s;
}

int64_t ms_left(const AuthSession& session, int64_t now_ms) {
  return session.expires_at * 1000 - now_ms;
}

}  // namespace kelvora::link
