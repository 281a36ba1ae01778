#pragma once
// The store of the sign-in record across starts that chose different
// stores: the desktop's secret store when it answered at start, else the
// file store. A value missing from the chosen store is looked for in the
// other one (the secret store only while it answers), moved into the chosen
// one and deleted where it was.
//
// While the secret store holds a value, the file store keeps a marker for
// its key (no secret in it), so that a start without a usable secret store
// (absent, or locked) knows that the value exists but cannot be read yet
// (unreadable()) instead of taking it for gone.
#include <functional>
#include <memory>

#include "link/key_value_store.hpp"

namespace kelvora::link {

struct AuthStoreParts {
  std::shared_ptr<KeyValueStore> secrets;  // the secret store (read only while it answers)
  std::shared_ptr<KeyValueStore> files;    // the file store
  bool secrets_chosen = false;             // the secret store answered at start
  std::function<bool()> secrets_answer;    // asked before each use of an unchosen secret store
};

class AuthStore final : public KeyValueStore {
 public:
  explicit AuthStore(AuthStoreParts parts);

  std::optional<std::string> get(const std::string& key) override;
  common::Result<void> set(const std::string& key, const std::string& value) override;
  common::Result<void> remove(const std::string& key) override;
  bool unreadable(const std::string& key) override;

  KeyValueStore& chosen() { return parts_.secrets_chosen ? *parts_.secrets : *parts_.files; }

 private:
  KeyValueStore& other() { return parts_.secrets_chosen ? *parts_.files : *parts_.secrets; }
  bool other_readable() {
    return parts_.secrets_chosen || (parts_.secrets && parts_.secrets_answer());
  }
  void mark_in_secrets(const std::string& key, bool held);
  bool marked_in_secrets(const std::string& key);

  AuthStoreParts parts_;
};

}  // namespace kelvora::link
