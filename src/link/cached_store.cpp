#include "link/cached_store.hpp"

namespace kelvora::link {

CachedStore::CachedStore(std::shared_ptr<KeyValueStore> beneath) : beneath_(std::move(beneath)) {}

std::optional<std::string> CachedStore::get(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (auto kept = known_.find(key); kept != known_.end()) return kept->second;
  std::optional<std::string> value = beneath_->get(key);
  if (value || !beneath_->unreadable(key)) known_[key] = value;
  return value;
}

common::Result<void> CachedStore::set(const std::string& key, const std::string& value) {
  std::lock_guard lock(mutex_);
  common::Result<void> stored = beneath_->set(key, value);
  if (stored) {
    known_[key] = value;
  } else {
    known_.erase(key);  // the store beneath may hold either value now
  }
  return stored;
}

common::Result<void> CachedStore::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  common::Result<void> removed = beneath_->remove(key);
  if (removed) {
    known_[key] = std::nullopt;
  } else {
    known_.erase(key);
  }
  return removed;
}

bool CachedStore::unreadable(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (known_.contains(key)) return false;
  return beneath_->unreadable(key);
}

}  // namespace kelvora::link
