#include "session/poll_answer.hpp"

#include "common/iso_time.hpp"

namespace kelvora::session {
namespace {

std::optional<int64_t> time_member(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return common::parse_iso_ms(it->get_ref<const std::string&>());
}

bool is_empty_member(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() || it->is_null() ||
         (it->is_string() && it->get_ref<const std::string&>().empty());
}

}  // namespace

std::optional<PollAnswer> read_poll_answer(const Json& data) {
  if (!data.is_object()) return std::nullopt;
  const auto server_now = time_member(data, "server_now");
  if (!server_now) return std::nullopt;
  const auto session = data.find("session");
  return PollAnswer{*server_now, session == data.end() ? Json() : *session};
}

double clockOffsetMs(int64_t server_now_ms, int64_t t0, int64_t t1) {
  const double midpoint = (static_cast<double>(t0) + static_cast<double>(t1)) / 2.0;
  return static_cast<double>(server_now_ms) - midpoint;
}

std::optional<SessionInfo> accept_session(const Json& session, double server_now_ms) {
  if (!session.is_object()) return std::nullopt;
  const auto id = session.find("id");
  if (id == session.end() || !id->is_string() || id->get_ref<const std::string&>().empty())
    return std::nullopt;
  if (!is_empty_member(session, "ended_at")) return std::nullopt;
  const auto ends_at = time_member(session, "ends_at");
  if (!ends_at || !(static_cast<double>(*ends_at) > server_now_ms)) return std::nullopt;
  const auto profile = session.find("profile");
  SessionInfo info;
  info.id = id->get<std::string>();
  info.profile =
      profile != session.end() && profile->is_string() ? profile->get<std::string>() : "";
  info.startedAt = time_member(session, "started_at").value_or(0);
  info.endsAt = *ends_at;
  return info;
}

}  // namespace kelvora::session
