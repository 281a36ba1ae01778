#include "link/sign_in_records.hpp"

#include "common/diag.hpp"
#include "link/response_text.hpp"

namespace kelvora::link {
namespace {

const std::string& key() {
  static const std::string k(AUTH_STORAGE_KEY);
  return k;
}

}  // namespace

SignInRecords::SignInRecords(std::shared_ptr<KeyValueStore> store) : store_(std::move(store)) {}

std::optional<AuthSession> SignInRecords::load_locked() {
  auto text = store_->get(key());
  if (!text) return std::nullopt;
  auto parsed = parse_json(*text);
  if (!parsed) return std::nullopt;  // not ours to judge: left in place
  auto session = session_from_record(*parsed);
  if (!session) (void)store_->remove(key());  // one that stays is judged again next time
  return session;
}

std::optional<AuthSession> SignInRecords::load() {
  std::lock_guard lock(mutex_);
  return load_locked();
}

bool SignInRecords::unreadable() {
  std::lock_guard lock(mutex_);
  return store_->unreadable(key());
}

bool SignInRecords::save(const Json& session) {
  std::lock_guard lock(mutex_);
  const common::Result<void> stored = store_->set(key(), json_text(session));
  if (!stored)
    common::diag_warning(common::DiagCategory::store,
                         "the sign-in session could not be stored: " + stored.error().message);
  return stored.ok();
}

void SignInRecords::remove() {
  std::lock_guard lock(mutex_);
  (void)store_->remove(key());
}

SignInRecords::SaveOutcome SignInRecords::save_if_unchanged(
    const std::optional<std::string>& expected_refresh_token, const Json& session) {
  std::lock_guard lock(mutex_);
  if (expected_refresh_token) {
    auto now = load_locked();
    if (!now || now->refresh_token != *expected_refresh_token) return SaveOutcome::record_changed;
  }
  if (auto stored = store_->set(key(), json_text(session)); !stored) {
    common::diag_warning(common::DiagCategory::store,
                         "the refreshed session could not be stored: " + stored.error().message);
    return SaveOutcome::not_stored;
  }
  return SaveOutcome::stored;
}

void SignInRecords::remove_if_holds(const std::string& refresh_token) {
  std::lock_guard lock(mutex_);
  auto now = load_locked();
  if (now && now->refresh_token == refresh_token) (void)store_->remove(key());
}

void SignInRecords::remove_if_expired(const std::string& refresh_token, int64_t now_ms) {
  std::lock_guard lock(mutex_);
  auto now = load_locked();
  if (now && now->refresh_token == refresh_token && ms_left(*now, now_ms) <= 0)
    (void)store_->remove(key());
}

}  // namespace kelvora::link
