#pragma once
// The per-user store of the page side's persisted entries
// ("kelvora-desktop-auth", "kelvora-device-id").
#include <optional>
#include <string>

namespace kelvora::link {

class KeyValueStore {
 public:
  virtual ~KeyValueStore() = default;
  // The value under `key`, or none when absent or unreadable.
  virtual std::optional<std::string> get(const std::string& key) = 0;
  // False when the value could not be stored.
  virtual bool set(const std::string& key, const std::string& value) = 0;
  // False when an existing value could not be removed.
  virtual bool remove(const std::string& key) = 0;
  // True when a value may exist under `key` that cannot be read now (it is
  // in a secret store that is absent or locked at the moment).
  virtual bool unreadable(const std::string& /*key*/) { return false; }
};

}  // namespace kelvora::link
