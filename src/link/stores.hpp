#pragma once
// The per-user stores the page side opens at start-up. Both keep what they
// read (cached_store.hpp): the program reads each entry once and then only
// when it changed it itself.
#include <memory>

#include "link/key_value_store.hpp"

namespace kelvora::link {

// The store of the sign-in session: the desktop's secret store when a
// Secret Service answers on the session bus and accepts an item, else the
// file store in the state folder (else memory). Says once on standard error
// which one is in use. A record left in the other store by an earlier start
// is moved into the one in use (auth_store.hpp).
std::shared_ptr<KeyValueStore> open_auth_store();

// The store of the device identifier, which is not a secret: the file store
// in the state folder (memory when there is no home folder).
std::shared_ptr<KeyValueStore> open_device_store();

}  // namespace kelvora::link
