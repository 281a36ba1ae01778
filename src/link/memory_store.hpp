#pragma once
// A KeyValueStore that lives only as long as the process: the fallback when
// no persistent store can be written, and the store of tests.
#include <map>
#include <mutex>

#include "link/key_value_store.hpp"

namespace kelvora::link {

class MemoryStore final : public KeyValueStore {
 public:
  std::optional<std::string> get(const std::string& key) override;
  common::Result<void> set(const std::string& key, const std::string& value) override;
  common::Result<void> remove(const std::string& key) override;

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> values_;
};

}  // namespace kelvora::link
