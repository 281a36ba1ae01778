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
// of the store is logged; the program's device store keeps the new value in
// memory and writes it again on later reads (cached_store.hpp), so a
// pairing that the backend approved is not lost to a full disk.
void writeDeviceId(KeyValueStore& store, const std::optional<std::string>& id);

bool isLinked(KeyValueStore& store);

}  // namespace kelvora::link
