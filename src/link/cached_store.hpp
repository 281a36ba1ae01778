#pragma once
// A KeyValueStore that reads each key from the store beneath once and keeps
// what it found, so a value read every tick costs no file or bus access.
// Writes and removals go through to the store beneath and keep the new
// value; the program is the only writer of its entries while it runs, so
// what is kept stays true until the program itself changes it.
//
// Kept only when the answer is certain: a value, or an absence while the
// store beneath says nothing could be unreadable there. A value that cannot
// be read now (a locked or absent secret store) is asked again each time.
//
// A write or removal that the store beneath refuses (a full disk, a
// directory where the file should be) still fails, but the new value is
// what this store answers from then on, and the write is tried again on
// each later read of the key until it sticks: an older value beneath (a
// refresh token already rotated, say) is never read back in its place.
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
  // A value (or removal) of `key` that the store beneath has not taken yet.
  bool unwritten(const std::string& key);

 private:
  struct Known {
    std::optional<std::string> value;  // none: absent
    bool unwritten = false;            // the store beneath still holds something else
  };
  // Under the lock: hands `known` to the store beneath.
  common::Result<void> write_through(const std::string& key, Known& known);

  std::shared_ptr<KeyValueStore> beneath_;
  std::mutex mutex_;
  std::map<std::string, Known> known_;
};

}  // namespace kelvora::link
