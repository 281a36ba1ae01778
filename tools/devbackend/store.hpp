#pragma once
// Everything the stand-in keeps: accounts and profiles, sign-in sessions with
// their refresh tokens, one-time sign-in tokens, pairing codes, devices, focus
// sessions and the segments pushed for them. One SQLite connection guarded by
// one lock; every method is one consistent step.
//
// Credentials are stored only as SHA-256 digests. The few clear texts that a
// later answer must repeat (the live refresh token of a session, for the reuse
// interval; the unused sign-in token of an approved code) are kept in memory
// only, so a restart merely makes them unrepeatable.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/clock.hpp"
#include "sqlite.hpp"

namespace kelvora::devbackend {

struct Account {
  std::string id;
  std::string email;
  int64_t created_at = 0;
  std::optional<int64_t> last_sign_in_at;
};

// A sign-in session as handed out by verify or refresh.
struct IssuedSession {
  Account account;
  std::string session_id;
  std::string refresh_token;
};

enum class RefreshError { not_found, already_used, session_gone };
using RefreshOutcome = std::variant<IssuedSession, RefreshError>;

struct IssuedCode {
  std::string code;
  std::string secret;
  int64_t expires_at = 0;
};

enum class PollStatus { unknown, wrong_secret, pending, expired, approved };
struct PollOutcome {
  PollStatus status = PollStatus::unknown;
  std::string token_hash;  // set when approved
  std::string device_id;   // set when approved
};

enum class ApproveStatus { unknown, expired, already_approved, approved };
struct ApproveOutcome {
  ApproveStatus status = ApproveStatus::unknown;
  Account account;
  std::string device_id;
};

struct PendingCode {
  std::string code;
  std::string platform;
  std::string name;
  int64_t expires_at = 0;
};

enum class DeviceAccess { unknown, other_account, owned };

struct Device {
  std::string id;
  std::string account_id;
  std::string email;
  std::string platform;
  std::string name;
  int64_t created_at = 0;
  std::optional<int64_t> revoked_at;
  std::optional<int64_t> last_poll_at;
};

struct FocusSession {
  std::string id;
  std::string account_id;
  std::string profile;
  int64_t started_at = 0;
  int64_t ends_at = 0;
  std::optional<int64_t> ended_at;
};

struct Segment {
  int64_t start_at = 0;
  int64_t end_at = 0;
  std::string state;
};

struct StoredSegment {
  Segment segment;
  std::string device_id;
};

enum class PushStatus { unknown_session, other_account, stored };

struct Profile {
  std::string id;
  std::optional<std::string> username;
};

class Store {
 public:
  // Opens (creating when needed) the database at `path`; ":memory:" keeps it in memory.
  Store(const std::string& path, common::Clock& clock);

  int64_t now_ms() { return clock_.now_ms(); }

  // The token signing secret: `given` when set, else the one kept in the
  // database, generated on first use.
  std::string signing_secret(const std::optional<std::string>& given);

  // Accounts
  std::optional<Account> account_by_email(const std::string& email);
  std::optional<Account> account_by_id(const std::string& id);
  std::optional<Profile> profile(const std::string& account_id);

  // Sign-in sessions
  std::optional<IssuedSession> redeem_one_time_token(const std::string& token_hash);
  RefreshOutcome refresh(const std::string& refresh_token);
  // True while the sign-in session exists, belongs to the account and has not ended.
  bool sign_in_alive(const std::string& session_id, const std::string& account_id);
  void end_sign_in_session(const std::string& session_id);
  // Ends every live sign-in session of the account except `keep` (when given).
  int end_account_sign_ins(const std::string& account_id, const std::string& keep = {});

  // Pairing
  IssuedCode start_pairing(const std::string& platform, const std::string& name,
                           int64_t lifetime_ms);
  PollOutcome poll_pairing(const std::string& code, const std::string& secret);
  ApproveOutcome approve_pairing(const std::string& code, const std::string& email,
                                 const std::optional<std::string>& username);
  std::vector<PendingCode> pending_codes();

  // Devices
  DeviceAccess device_access(const std::string& device_id, const std::string& account_id);
  void link_sign_in(const std::string& session_id, const std::string& device_id);
  void record_poll(const std::string& device_id);
  bool revoke_device(const std::string& device_id);
  std::vector<Device> devices();

  // Focus sessions and their segments
  FocusSession start_focus_session(const std::string& account_id, const std::string& profile,
                                   int64_t length_ms);
  std::optional<FocusSession> end_focus_session(const std::string& id);
  std::optional<FocusSession> focus_session(const std::string& id);
  // The latest session that runs or ended (or ran out) within the last minute.
  std::optional<FocusSession> session_for_poll(const std::string& account_id);
  // The latest session that has not ended and not run out.
  std::optional<FocusSession> running_session(const std::string& account_id);
  // Stores every segment or none. A segment already stored under the same
  // session, device and start is replaced by the version with the later end.
  PushStatus push_segments(const std::string& account_id, const std::string& device_id,
                           const std::string& session_id, const std::vector<Segment>& segments);
  std::vector<StoredSegment> segments(const std::string& session_id);

 private:
  std::optional<Account> account_where(const char* sql, const std::string& value);
  std::string issue_refresh_token(const std::string& session_id, int64_t now);
  IssuedSession open_sign_in(const std::string& account_id, int64_t now);
  std::optional<FocusSession> session_where(const char* sql, const std::vector<SqlValue>& args);
  std::string mint_one_time_token(const std::string& code, const std::string& account_id,
                                  int64_t now);

  common::Clock& clock_;
  std::mutex mutex_;
  Database db_;
  std::map<std::string, std::string> live_refresh_tokens_;  // sign-in session id -> token
  std::map<std::string, std::string> pairing_tokens_;       // pairing code -> unused token hash
};

}  // namespace kelvora::devbackend
