#include "link/memory_store.hpp"

namespace kelvora::link {

std::optional<std::string> MemoryStore::get(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

common::Result<void> MemoryStore::set(const std::string& key, const std::string& value) {
  std::lock_guard lock(mutex_);
  values_[key] = value;
  return {};
}

common::Result<void> MemoryStore::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  values_.erase(key);
  return {};
}

}  // namespace kelvora::link
