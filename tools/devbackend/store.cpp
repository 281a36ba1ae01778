#include "store.hpp"

#include "crypto.hpp"

namespace kelvora::devbackend {
namespace {

constexpr const char* SCHEMA = R"sql(
PRAGMA foreign_keys = ON;
CREATE TABLE IF NOT EXISTS settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS accounts (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  created_at INTEGER NOT NULL,
  last_sign_in_at INTEGER);
CREATE TABLE IF NOT EXISTS profiles (
  id TEXT PRIMARY KEY REFERENCES accounts(id),
  username TEXT);
CREATE TABLE IF NOT EXISTS sign_in_sessions (
  id TEXT PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id),
  created_at INTEGER NOT NULL,
  ended_at INTEGER,
  device_id TEXT);
CREATE TABLE IF NOT EXISTS refresh_tokens (
  digest TEXT PRIMARY KEY,
  session_id TEXT NOT NULL REFERENCES sign_in_sessions(id),
  created_at INTEGER NOT NULL,
  used_at INTEGER);
CREATE INDEX IF NOT EXISTS refresh_tokens_by_session ON refresh_tokens(session_id);
CREATE TABLE IF NOT EXISTS one_time_tokens (
  digest TEXT PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id),
  code TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  used_at INTEGER);
CREATE TABLE IF NOT EXISTS pairing_codes (
  code TEXT PRIMARY KEY,
  secret_digest TEXT NOT NULL,
  platform TEXT NOT NULL,
  name TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  approved_at INTEGER,
  account_id TEXT REFERENCES accounts(id),
  device_id TEXT);
CREATE TABLE IF NOT EXISTS devices (
  id TEXT PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id),
  platform TEXT NOT NULL,
  name TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  revoked_at INTEGER,
  last_poll_at INTEGER);
CREATE TABLE IF NOT EXISTS focus_sessions (
  id TEXT PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id),
  profile TEXT NOT NULL,
  started_at INTEGER NOT NULL,
  ends_at INTEGER NOT NULL,
  ended_at INTEGER);
CREATE INDEX IF NOT EXISTS focus_sessions_by_account ON focus_sessions(account_id, started_at);
CREATE TABLE IF NOT EXISTS segments (
  session_id TEXT NOT NULL REFERENCES focus_sessions(id),
  device_id TEXT NOT NULL REFERENCES devices(id),
  start_at INTEGER NOT NULL,
  end_at INTEGER NOT NULL,
  state TEXT NOT NULL,
  received_at INTEGER NOT NULL,
  PRIMARY KEY (session_id, device_id, start_at));
)sql";

// Unambiguous upper-case letters and digits: no I, O, 0 or 1.
constexpr std::string_view CODE_ALPHABET = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr size_t CODE_LENGTH = 8;
constexpr size_t SECRET_BYTES = 32;
constexpr size_t REFRESH_TOKEN_BYTES = 24;
constexpr size_t TOKEN_HASH_BYTES = 28;
// How long the sign-in token of an approved code stays redeemable.
constexpr int64_t ONE_TIME_TOKEN_LIFETIME_MS = 3'600'000;
// A refresh token used again within this interval answers the session's live token.
constexpr int64_t REFRESH_REUSE_INTERVAL_MS = 10'000;
// How long an ended session is still reported to the desktop's poll.
constexpr int64_t ENDED_SESSION_GRACE_MS = 60'000;
// Expired, never approved codes are forgotten after this long.
constexpr int64_t STALE_CODE_MS = 3'600'000;

constexpr const char* SESSION_COLUMNS =
    "SELECT id, account_id, profile, started_at, ends_at, ended_at FROM focus_sessions ";

FocusSession read_session(const Statement& s) {
  return FocusSession{s.text(0),    s.text(1),    s.text(2),
                      s.integer(3), s.integer(4), s.optional_integer(5)};
}

SqlValue optional_value(const std::optional<std::string>& v) {
  return v ? SqlValue(*v) : SqlValue(Null{});
}

}  // namespace

Store::Store(const std::string& path, common::Clock& clock) : clock_(clock), db_(path) {
  db_.exec_script(SCHEMA);
}

std::string Store::signing_secret(const std::optional<std::string>& given) {
  if (given) return *given;
  std::lock_guard lock(mutex_);
  Transaction tx(db_);
  auto read = db_.prepare("SELECT value FROM settings WHERE key = 'jwt_secret'");
  if (read.step()) return read.text(0);
  const std::string secret = base64url_encode(random_bytes(48));
  db_.prepare("INSERT INTO settings (key, value) VALUES ('jwt_secret', ?)").bind(1, secret).run();
  tx.commit();
  return secret;
}

// ---- accounts ----

std::optional<Account> Store::account_where(const char* sql, const std::string& value) {
  auto s = db_.prepare(sql);
  s.bind(1, value);
  if (!s.step()) return std::nullopt;
  return Account{s.text(0), s.text(1), s.integer(2), s.optional_integer(3)};
}

std::optional<Account> Store::account_by_email(const std::string& email) {
  std::lock_guard lock(mutex_);
  return account_where(
      "SELECT id, email, created_at, last_sign_in_at FROM accounts WHERE email = ?", email);
}

std::optional<Account> Store::account_by_id(const std::string& id) {
  std::lock_guard lock(mutex_);
  return account_where("SELECT id, email, created_at, last_sign_in_at FROM accounts WHERE id = ?",
                       id);
}

std::optional<Profile> Store::profile(const std::string& account_id) {
  std::lock_guard lock(mutex_);
  auto s = db_.prepare("SELECT id, username FROM profiles WHERE id = ?");
  s.bind(1, account_id);
  if (!s.step()) return std::nullopt;
  return Profile{s.text(0), s.optional_text(1)};
}

// ---- sign-in sessions ----

std::string Store::issue_refresh_token(const std::string& session_id, int64_t now) {
  const std::string token = base64url_encode(random_bytes(REFRESH_TOKEN_BYTES));
  db_.prepare("INSERT INTO refresh_tokens (digest, session_id, created_at) VALUES (?, ?, ?)")
      .bind_all({sha256_hex(token), session_id, now})
      .run();
  live_refresh_tokens_[session_id] = token;
  return token;
}

IssuedSession Store::open_sign_in(const std::string& account_id, int64_t now) {
  const std::string session_id = random_uuid();
  db_.prepare("INSERT INTO sign_in_sessions (id, account_id, created_at) VALUES (?, ?, ?)")
      .bind_all({session_id, account_id, now})
      .run();
  db_.prepare("UPDATE accounts SET last_sign_in_at = ? WHERE id = ?")
      .bind_all({now, account_id})
      .run();
  IssuedSession issued;
  issued.session_id = session_id;
  issued.refresh_token = issue_refresh_token(session_id, now);
  issued.account = *account_where(
      "SELECT id, email, created_at, last_sign_in_at FROM accounts WHERE id = ?", account_id);
  return issued;
}

std::optional<IssuedSession> Store::redeem_one_time_token(const std::string& token_hash) {
  std::lock_guard lock(mutex_);
  const int64_t now = clock_.now_ms();
  Transaction tx(db_);
  auto s = db_.prepare(
      "UPDATE one_time_tokens SET used_at = ? "
      "WHERE digest = ? AND used_at IS NULL AND expires_at > ? RETURNING account_id, code");
  s.bind_all({now, sha256_hex(token_hash), now});
  if (!s.step()) return std::nullopt;
  const std::string account_id = s.text(0);
  const std::string code = s.text(1);
  s.run();
  IssuedSession issued = open_sign_in(account_id, now);
  tx.commit();
  pairing_tokens_.erase(code);
  return issued;
}

RefreshOutcome Store::refresh(const std::string& refresh_token) {
  std::lock_guard lock(mutex_);
  const int64_t now = clock_.now_ms();
  Transaction tx(db_);
  auto token = db_.prepare(
      "SELECT t.session_id, t.used_at, s.account_id, s.ended_at FROM refresh_tokens t "
      "JOIN sign_in_sessions s ON s.id = t.session_id WHERE t.digest = ?");
  token.bind(1, sha256_hex(refresh_token));
  if (!token.step()) return RefreshError::not_found;
  const std::string session_id = token.text(0);
  const std::optional<int64_t> used_at = token.optional_integer(1);
  const std::string account_id = token.text(2);
  if (token.optional_integer(3)) return RefreshError::session_gone;

  IssuedSession issued;
  issued.session_id = session_id;
  if (!used_at) {
    db_.prepare("UPDATE refresh_tokens SET used_at = ? WHERE digest = ?")
        .bind_all({now, sha256_hex(refresh_token)})
        .run();
    issued.refresh_token = issue_refresh_token(session_id, now);
  } else {
    const auto live = live_refresh_tokens_.find(session_id);
    if (now - *used_at >= REFRESH_REUSE_INTERVAL_MS || live == live_refresh_tokens_.end()) {
      // A token replayed outside the reuse interval may have been stolen:
      // the whole session ends.
      db_.prepare("UPDATE sign_in_sessions SET ended_at = ? WHERE id = ?")
          .bind_all({now, session_id})
          .run();
      tx.commit();
      live_refresh_tokens_.erase(session_id);
      return RefreshError::already_used;
    }
    issued.refresh_token = live->second;
  }
  issued.account = *account_where(
      "SELECT id, email, created_at, last_sign_in_at FROM accounts WHERE id = ?", account_id);
  tx.commit();
  return issued;
}

bool Store::sign_in_alive(const std::string& session_id, const std::string& account_id) {
  std::lock_guard lock(mutex_);
  auto s = db_.prepare(
      "SELECT 1 FROM sign_in_sessions WHERE id = ? AND account_id = ? AND ended_at IS NULL");
  s.bind_all({session_id, account_id});
  return s.step();
}

void Store::end_sign_in_session(const std::string& session_id) {
  std::lock_guard lock(mutex_);
  db_.prepare("UPDATE sign_in_sessions SET ended_at = ? WHERE id = ? AND ended_at IS NULL")
      .bind_all({clock_.now_ms(), session_id})
      .run();
  live_refresh_tokens_.erase(session_id);
}

int Store::end_account_sign_ins(const std::string& account_id, const std::string& keep) {
  std::lock_guard lock(mutex_);
  auto s = db_.prepare(
      "UPDATE sign_in_sessions SET ended_at = ? "
      "WHERE account_id = ? AND ended_at IS NULL AND id <> ? RETURNING id");
  s.bind_all({clock_.now_ms(), account_id, keep});
  int count = 0;
  while (s.step()) {
    live_refresh_tokens_.erase(s.text(0));
    ++count;
  }
  return count;
}

// ---- pairing ----

IssuedCode Store::start_pairing(const std::string& platform, const std::string& name,
                                int64_t lifetime_ms) {
  std::lock_guard lock(mutex_);
  const int64_t now = clock_.now_ms();
  Transaction tx(db_);
  db_.prepare("DELETE FROM pairing_codes WHERE approved_at IS NULL AND expires_at < ?")
      .bind(1, now - STALE_CODE_MS)
      .run();
  IssuedCode issued;
  issued.secret = base64url_encode(random_bytes(SECRET_BYTES));
  issued.expires_at = now + lifetime_ms;
  do {
    issued.code = random_text(CODE_ALPHABET, CODE_LENGTH);
    db_.prepare(
           "INSERT OR IGNORE INTO pairing_codes "
           "(code, secret_digest, platform, name, created_at, expires_at) VALUES (?, ?, ?, ?, ?, "
           "?)")
        .bind_all({issued.code, sha256_hex(issued.secret), platform, name, now, issued.expires_at})
        .run();
  } while (db_.changes() == 0);
  tx.commit();
  return issued;
}

std::string Store::mint_one_time_token(const std::string& code, const std::string& account_id,
                                       int64_t now) {
  const std::string token_hash = base64url_encode(random_bytes(TOKEN_HASH_BYTES));
  db_.prepare(
         "INSERT INTO one_time_tokens (digest, account_id, code, expires_at) VALUES (?, ?, ?, ?)")
      .bind_all({sha256_hex(token_hash), account_id, code, now + ONE_TIME_TOKEN_LIFETIME_MS})
      .run();
  pairing_tokens_[code] = token_hash;
  return token_hash;
}

PollOutcome Store::poll_pairing(const std::string& code, const std::string& secret) {
  std::lock_guard lock(mutex_);
  const int64_t now = clock_.now_ms();
  auto s = db_.prepare(
      "SELECT secret_digest, expires_at, approved_at, account_id, device_id FROM pairing_codes "
      "WHERE code = ?");
  s.bind(1, code);
  if (!s.step()) return {PollStatus::unknown, {}, {}};
  if (!constant_time_equal(s.text(0), sha256_hex(secret)))
    return {PollStatus::wrong_secret, {}, {}};
  if (now >= s.integer(1)) return {PollStatus::expired, {}, {}};
  if (!s.optional_integer(2)) return {PollStatus::pending, {}, {}};
  const std::string account_id = s.text(3);
  const std::string device_id = s.text(4);
  // The same unused sign-in token is answered until it is redeemed; after that
  // a new one, so that a computer whose link step failed can try again.
  const auto unused = pairing_tokens_.find(code);
  if (unused != pairing_tokens_.end()) return {PollStatus::approved, unused->second, device_id};
  Transaction tx(db_);
  std::string token_hash = mint_one_time_token(code, account_id, now);
  tx.commit();
  return {PollStatus::approved, std::move(token_hash), device_id};
}

ApproveOutcome Store::approve_pairing(const std::string& code, const std::string& email,
                                      const std::optional<std::string>& username) {
  std::lock_guard lock(mutex_);
  const int64_t now = clock_.now_ms();
  Transaction tx(db_);
  auto s = db_.prepare(
      "SELECT platform, name, expires_at, approved_at FROM pairing_codes WHERE code = ?");
  s.bind(1, code);
  if (!s.step()) return {ApproveStatus::unknown, {}, {}};
  if (s.optional_integer(3)) return {ApproveStatus::already_approved, {}, {}};
  if (now >= s.integer(2)) return {ApproveStatus::expired, {}, {}};
  const std::string platform = s.text(0);
  const std::string name = s.text(1);

  auto account = account_where(
      "SELECT id, email, created_at, last_sign_in_at FROM accounts WHERE email = ?", email);
  if (!account) {
    account = Account{random_uuid(), email, now, std::nullopt};
    db_.prepare("INSERT INTO accounts (id, email, created_at) VALUES (?, ?, ?)")
        .bind_all({account->id, account->email, account->created_at})
        .run();
    db_.prepare("INSERT INTO profiles (id, username) VALUES (?, ?)")
        .bind_all({account->id, optional_value(username)})
        .run();
  } else if (username) {
    db_.prepare("UPDATE profiles SET username = ? WHERE id = ?")
        .bind_all({*username, account->id})
        .run();
  }
  const std::string device_id = random_uuid();
  db_.prepare(
         "INSERT INTO devices (id, account_id, platform, name, created_at) VALUES (?, ?, ?, ?, ?)")
      .bind_all({device_id, account->id, platform, name, now})
      .run();
  db_.prepare(
         "UPDATE pairing_codes SET approved_at = ?, account_id = ?, device_id = ? WHERE code = ?")
      .bind_all({now, account->id, device_id, code})
      .run();
  tx.commit();
  return {ApproveStatus::approved, *account, device_id};
}

std::vector<PendingCode> Store::pending_codes() {
  std::lock_guard lock(mutex_);
  auto s = db_.prepare(
      "SELECT code, platform, name, expires_at FROM pairing_codes "
      "WHERE approved_at IS NULL AND expires_at > ? ORDER BY created_at DESC");
  s.bind(1, clock_.now_ms());
  std::vector<PendingCode> out;
  while (s.step()) out.push_back({s.text(0), s.text(1), s.text(2), s.integer(3)});
  return out;
}

// ---- devices ----

DeviceAccess Store::device_access(const std::string& device_id, const std::string& account_id) {
  std::lock_guard lock(mutex_);
  auto s = db_.prepare("SELECT account_id FROM devices WHERE id = ? AND revoked_at IS NULL");
  s.bind(1, device_id);
  if (!s.step()) return DeviceAccess::unknown;
  return s.text(0) == account_id ? DeviceAccess::owned : DeviceAccess::other_account;
}

void Store::link_sign_in(const std::string& session_id, const std::string& device_id) {
  std::lock_guard lock(mutex_);
  db_.prepare("UPDATE sign_in_sessions SET device_id = ? WHERE id = ?")
      .bind_all({device_id, session_id})
      .run();
}

void Store::record_poll(const std::string& device_id) {
  std::lock_guard lock(mutex_);
  db_.prepare("UPDATE devices SET last_poll_at = ? WHERE id = ?")
      .bind_all({clock_.now_ms(), device_id})
      .run();
}

bool Store::revoke_device(const std::string& device_id) {
  std::lock_guard lock(mutex_);
  db_.prepare("UPDATE devices SET revoked_at = ? WHERE id = ? AND revoked_at IS NULL")
      .bind_all({clock_.now_ms(), device_id})
      .run();
  return db_.changes() > 0;
}

std::vector<Device> Store::devices() {
  std::lock_guard lock(mutex_);
  auto s = db_.prepare(
      "SELECT d.id, d.account_id, a.email, d.platform, d.name, d.created_at, d.revoked_at, "
      "d.last_poll_at FROM devices d JOIN accounts a ON a.id = d.account_id ORDER BY d.created_at");
  std::vector<Device> out;
  while (s.step())
    out.push_back({s.text(0), s.text(1), s.text(2), s.text(3), s.text(4), s.integer(5),
                   s.optional_integer(6), s.optional_integer(7)});
  return out;
}

// ---- focus sessions ----

std::optional<FocusSession> Store::session_where(const char* sql,
                                                 const std::vector<SqlValue>& args) {
  auto s = db_.prepare(std::string(SESSION_COLUMNS) + sql);
  s.bind_all(args);
  if (!s.step()) return std::nullopt;
  return read_session(s);
}

FocusSession Store::start_focus_session(const std::string& account_id, const std::string& profile,
                                        int64_t length_ms) {
  std::lock_guard lock(mutex_);
  const int64_t now = clock_.now_ms();
  Transaction tx(db_);
  db_.prepare("UPDATE focus_sessions SET ended_at = ? WHERE account_id = ? AND ended_at IS NULL")
      .bind_all({now, account_id})
      .run();
  const FocusSession session{random_uuid(), account_id,      profile,
                             now,           now + length_ms, std::nullopt};
  db_.prepare(
         "INSERT INTO focus_sessions (id, account_id, profile, started_at, ends_at) "
         "VALUES (?, ?, ?, ?, ?)")
      .bind_all({session.id, account_id, profile, session.started_at, session.ends_at})
      .run();
  tx.commit();
  return session;
}

std::optional<FocusSession> Store::end_focus_session(const std::string& id) {
  std::lock_guard lock(mutex_);
  db_.prepare("UPDATE focus_sessions SET ended_at = ? WHERE id = ? AND ended_at IS NULL")
      .bind_all({clock_.now_ms(), id})
      .run();
  return session_where("WHERE id = ?", {id});
}

std::optional<FocusSession> Store::focus_session(const std::string& id) {
  std::lock_guard lock(mutex_);
  return session_where("WHERE id = ?", {id});
}

std::optional<FocusSession> Store::session_for_poll(const std::string& account_id) {
  std::lock_guard lock(mutex_);
  const int64_t since = clock_.now_ms() - ENDED_SESSION_GRACE_MS;
  return session_where(
      "WHERE account_id = ? AND ((ended_at IS NULL AND ends_at > ?) OR ended_at > ?) "
      "ORDER BY started_at DESC, rowid DESC LIMIT 1",
      {account_id, since, since});
}

std::optional<FocusSession> Store::running_session(const std::string& account_id) {
  std::lock_guard lock(mutex_);
  return session_where(
      "WHERE account_id = ? AND ended_at IS NULL AND ends_at > ? "
      "ORDER BY started_at DESC, rowid DESC LIMIT 1",
      {account_id, clock_.now_ms()});
}

PushStatus Store::push_segments(const std::string& account_id, const std::string& device_id,
                                const std::string& session_id,
                                const std::vector<Segment>& segments) {
  std::lock_guard lock(mutex_);
  const int64_t now = clock_.now_ms();
  Transaction tx(db_);
  const auto session = session_where("WHERE id = ?", {session_id});
  if (!session) return PushStatus::unknown_session;
  if (session->account_id != account_id) return PushStatus::other_account;
  auto upsert = db_.prepare(
      "INSERT INTO segments (session_id, device_id, start_at, end_at, state, received_at) "
      "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (session_id, device_id, start_at) DO UPDATE SET "
      "state = CASE WHEN excluded.end_at >= end_at THEN excluded.state ELSE state END, "
      "end_at = max(end_at, excluded.end_at), received_at = excluded.received_at");
  for (const Segment& seg : segments) {
    upsert.reset();
    upsert.bind_all({session_id, device_id, seg.start_at, seg.end_at, seg.state, now}).run();
  }
  tx.commit();
  return PushStatus::stored;
}

std::vector<StoredSegment> Store::segments(const std::string& session_id) {
  std::lock_guard lock(mutex_);
  auto s = db_.prepare(
      "SELECT start_at, end_at, state, device_id FROM segments WHERE session_id = ? "
      "ORDER BY start_at, device_id");
  s.bind(1, session_id);
  std::vector<StoredSegment> out;
  while (s.step()) out.push_back({{s.integer(0), s.integer(1), s.text(2)}, s.text(3)});
  return out;
}

}  // namespace kelvora::devbackend
