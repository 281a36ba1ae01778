#pragma once
// What open_auth_store and open_device_store put beneath the cache they
// return.
#include "link/auth_store.hpp"
#include "link/cached_store.hpp"

namespace kelvora::testing {

// The store the opened auth store chose (the secret store or the file store).
inline link::KeyValueStore& chosen_store(link::KeyValueStore& opened) {
  return dynamic_cast<link::AuthStore&>(dynamic_cast<link::CachedStore&>(opened).beneath())
      .chosen();
}

// The store beneath an opened device store.
inline link::KeyValueStore& beneath_cache(link::KeyValueStore& opened) {
  return dynamic_cast<link::CachedStore&>(opened).beneath();
}

}  // namespace kelvora::testing
