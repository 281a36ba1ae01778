#pragma once
// The per-user store of the page side's persisted entries
// ("kelvora-desktop-auth", "kelvora-device-id").
#include <optional>
#include <string>

#include "common/result.hpp"

namespace kelvora::link {

class KeyValueStore {
 public:
  virtual ~KeyValueStore() = default;
  // The value under `key`, or none when absent or unreadable.
  virtual std::optional<std::string> get(const std::string& key) = 0;
  // Fails when the value could not be stored.
  virtual common::Result<void> set(const std::string& key, const std::string& value) = 0;
  // Fails when an existing value could not be removed.
  virtual common::Result<void> remove(const std::string& key) = 0;
  // True when a value may exist under `key` that cannot be read now (it is
  // in a secret store that is absent or locked at the moment).
  virtual bool unreadable(const std::string& /*key*/) { return false; }
};

// True when `store` takes a value under `probe_key` and removes it again.
inline bool accepts_writes(KeyValueStore& store, const std::string& probe_key) {
  return store.set(probe_key, "1") && store.remove(probe_key);
}

// The error of a store refusing `key` (a key that is not 1 to 64 of [a-z0-9-]).
inline common::Failure<common::Error> refused_store_key() {
  return common::failure("not a valid store key");
}

}  // namespace kelvora::link
