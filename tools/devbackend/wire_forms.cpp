#include "wire_forms.hpp"

#include "common/iso_time.hpp"

namespace kelvora::devbackend {
namespace {

Json optional_time(const std::optional<int64_t>& ms) {
  return ms ? Json(common::format_iso_utc_ms(*ms)) : Json(nullptr);
}

}  // namespace

Json user_json(const Account& account) {
  const std::string created = common::format_iso_utc_ms(account.created_at);
  return {
      {"id", account.id},
      {"aud", "authenticated"},
      {"role", "authenticated"},
      {"email", account.email},
      {"email_confirmed_at", created},
      {"phone", ""},
      {"confirmed_at", created},
      {"last_sign_in_at", optional_time(account.last_sign_in_at)},
      {"app_metadata", {{"provider", "email"}, {"providers", Json::array({"email"})}}},
      {"user_metadata", Json::object()},
      {"identities", Json::array()},
      {"created_at", created},
      {"updated_at",
       account.last_sign_in_at ? common::format_iso_utc_ms(*account.last_sign_in_at) : created},
      {"is_anonymous", false},
  };
}

Json focus_session_json(const FocusSession& session) {
  return {
      {"id", session.id},
      {"profile", session.profile},
      {"started_at", common::format_iso_utc_ms(session.started_at)},
      {"ends_at", common::format_iso_utc_ms(session.ends_at)},
      {"ended_at", optional_time(session.ended_at)},
  };
}

Json stored_segment_json(const StoredSegment& stored) {
  return {
      {"start_at", common::format_iso_utc_ms(stored.segment.start_at)},
      {"end_at", common::format_iso_utc_ms(stored.segment.end_at)},
      {"state", stored.segment.state},
      {"device_id", stored.device_id},
  };
}

}  // namespace kelvora::devbackend
