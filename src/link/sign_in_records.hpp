#pragma once
// The stored sign-in record under AUTH_STORAGE_KEY. Every read and write
// takes one lock, so that a refresh's check-then-store cannot interleave
// with a sign-in or a sign-out on another thread.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "link/auth_session.hpp"
#include "link/key_value_store.hpp"

namespace kelvora::link {

class SignInRecords {
 public:
  explicit SignInRecords(std::shared_ptr<KeyValueStore> store);

  // The stored session. Text that is not JSON counts as none and stays;
  // JSON that is not a valid record counts as none and is deleted.
  std::optional<AuthSession> load();
  // No record could be loaded, but one may exist in a store that cannot be
  // read now (a locked or absent secret store).
  bool unreadable();
  // Replaces the record; false when the store refused it.
  bool save(const Json& session);
  void remove();

  enum class SaveOutcome {
    stored,
    // The store refused it (a full disk). The program's stores keep such a
    // record in memory and write it again later (cached_store.hpp).
    not_stored,
    // The record was replaced or removed meanwhile: nothing was stored.
    record_changed,
  };
  // Stores `session` unless the record was replaced or removed since it held
  // `expected_refresh_token` (no expectation: store in any case).
  SaveOutcome save_if_unchanged(const std::optional<std::string>& expected_refresh_token,
                                const Json& session);
  // Removes the record if it still holds `refresh_token`.
  void remove_if_holds(const std::string& refresh_token);
  // Removes the record if it still holds `refresh_token` and its access
  // token has expired at `now_ms`.
  void remove_if_expired(const std::string& refresh_token, int64_t now_ms);

 private:
  std::optional<AuthSession> load_locked();

  std::mutex mutex_;
  std::shared_ptr<KeyValueStore> store_;
};

}  // namespace kelvora::link
