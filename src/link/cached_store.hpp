#pragma once
// A KeyValueStore that reads each key from the store beneath once and keeps
// what it found, so a value read every tick costs no file or bus access.
// Writes and removals go through to the store beneath and keep the new
// value; the program is the only writer of its entries while it runs, so
// what is kept stays true until the program itself changes it.
//
// Kept only when the answer is certain: a value, or an absence while the
// store beneath says nothing could be unreadable there. A value that cannot
// be read now (a locked or absent secret store) is asked again each time,
// and so is a key whose write or removal failed.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "link/key_value_store.hpp"

namespace kelvora::link {

class CachedStore final : public KeyValueStore {
 public:
  explicit CachedStore(std::shared_ptr<KeyValueStore> beneath);

  std::optional<std::string> get(const std::string& key) override;
  common::Result<void> set(const std::string& key, const std::string& value) override;
  common::Result<void> remove(const std::string& key) override;
  bool unreadable(const std::string& key) override;

  KeyValueStore& beneath() { return *beneath_; }

 private:
  std::shared_ptr<KeyValueStore> beneath_;
  std::mutex mutex_;
  // What each key read or was written as; none: known to be absent.
  std::map<std::string, std::optional<std::string>> known_;
};

}  // namespace kelvora::link
