#pragma once
// A KeyValueStore in the desktop's secret store (the Secret Service on the
// session bus, through libsecret): one item per key, under the schema
// "app.kelvora.desktop.Store" with the attribute "key". Calls block (the
// synchronous libsecret API); they are meant for the engine thread.
#include <string_view>

#include "link/key_value_store.hpp"

namespace kelvora::link {

inline constexpr std::string_view SECRET_SCHEMA_NAME = "app.kelvora.desktop.Store";

// True when a Secret Service is already running on the session bus and its
// default collection exists and is unlocked, so that storing an item cannot
// start the service or raise a password prompt that would block the caller.
bool secret_service_answers();

class SecretStore final : public KeyValueStore {
 public:
  std::optional<std::string> get(const std::string& key) override;
  common::Result<void> set(const std::string& key, const std::string& value) override;
  common::Result<void> remove(const std::string& key) override;
};

}  // namespace kelvora::link
