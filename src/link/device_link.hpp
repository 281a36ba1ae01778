#pragma once
// The device identifier store: this computer is linked to an account exactly
// while the store holds an identifier under DEVICE_ID_KEY.
#include <optional>
#include <string>
#include <string_view>

#include "link/key_value_store.hpp"

namespace kelvora::link {

inline constexpr std::string_view DEVICE_ID_KEY = "kelvora-device-id";

// The stored identifier; none when absent, empty or unreadable.
std::optional<std::string> readDeviceId(KeyValueStore& store);

// Stores `id` when it is a non-empty text, else removes the item. A failure
// of the store is ignored (a write that did not stick reads back as unlinked).
void writeDeviceId(KeyValueStore& store, const std::optional<std::string>& id);

bool isLinked(KeyValueStore& store);

}  // namespace kelvora::link
