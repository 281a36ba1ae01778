#include "link/auth_store.hpp"

#include "common/diag.hpp"

namespace kelvora::link {
namespace {

std::string marker_key(const std::string& key) { return key + "-in-secret-store"; }

}  // namespace

AuthStore::AuthStore(AuthStoreParts parts) : parts_(std::move(parts)) {}

bool AuthStore::marked_in_secrets(const std::string& key) {
  return parts_.files->get(marker_key(key)).has_value();
}

void AuthStore::mark_in_secrets(const std::string& key, bool held) {
  if (held == marked_in_secrets(key)) return;
  // A marker that did not stick only costs the locked-store notice of a later start.
  if (held) {
    (void)parts_.files->set(marker_key(key), "1");
  } else {
    (void)parts_.files->remove(marker_key(key));
  }
}

std::optional<std::string> AuthStore::get(const std::string& key) {
  if (auto value = chosen().get(key)) return value;
  if (!other_readable()) return std::nullopt;
  auto left = other().get(key);
  if (!left) return std::nullopt;
  // Moved, never lost: the leftover goes only once the chosen store holds it.
  if (!chosen().set(key, *left)) return left;
  (void)other().remove(key);  // a leftover that stays is moved again, harmlessly
  mark_in_secrets(key, parts_.secrets_chosen);
  common::diag_info(common::DiagCategory::store, "moved " + key + " into the store in use");
  return left;
}

common::Result<void> AuthStore::set(const std::string& key, const std::string& value) {
  if (auto stored = chosen().set(key, value); !stored) return stored;
  if (parts_.secrets_chosen) mark_in_secrets(key, true);
  return {};
}

common::Result<void> AuthStore::remove(const std::string& key) {
  common::Result<void> removed = chosen().remove(key);
  if (other_readable()) {
    common::Result<void> left = other().remove(key);
    if (removed && !left) removed = left;
  }
  if (removed) mark_in_secrets(key, false);
  return removed;
}

bool AuthStore::unreadable(const std::string& key) {
  return !parts_.secrets_chosen && marked_in_secrets(key) && !other_readable();
}

}  // namespace kelvora::link
