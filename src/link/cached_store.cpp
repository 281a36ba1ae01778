#include "link/cached_store.hpp"

namespace kelvora::link {

CachedStore::CachedStore(std::shared_ptr<KeyValueStore> beneath) : beneath_(std::move(beneath)) {}

common::Result<void> CachedStore::write_through(const std::string& key, Known& known) {
  common::Result<void> written =
      known.value ? beneath_->set(key, *known.value) : beneath_->remove(key);
  known.unwritten = !written;
  return written;
}

std::optional<std::string> CachedStore::get(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (auto kept = known_.find(key); kept != known_.end()) {
    if (kept->second.unwritten) (void)write_through(key, kept->second);
    return kept->second.value;
  }
  std::optional<std::string> value = beneath_->get(key);
  if (value || !beneath_->unreadable(key)) known_[key] = Known{value};
  return value;
}

common::Result<void> CachedStore::set(const std::string& key, const std::string& value) {
  std::lock_guard lock(mutex_);
  Known& known = known_[key];
  known.value = value;
  return write_through(key, known);
}

common::Result<void> CachedStore::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  Known& known = known_[key];
  known.value.reset();
  return write_through(key, known);
}

bool CachedStore::unreadable(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (known_.contains(key)) return false;
  return beneath_->unreadable(key);
}

bool CachedStore::unwritten(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto kept = known_.find(key);
  return kept != known_.end() && kept->second.unwritten;
}

}  // namespace kelvora::link
