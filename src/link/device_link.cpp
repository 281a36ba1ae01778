#include "link/device_link.hpp"

namespace kelvora::link {

std::optional<std::string> readDeviceId(KeyValueStore& store) {
  auto id = store.get(std::string(DEVICE_ID_KEY));
  if (!id || id->empty()) return std::nullopt;
  return id;
}

void writeDeviceId(KeyValueStore& store, const std::optional<std::string>& id) {
  if (id && !id->empty()) {
    (void)store.set(std::string(DEVICE_ID_KEY), *id);
  } else {
    (void)store.remove(std::string(DEVICE_ID_KEY));
  }
}

bool isLinked(KeyValueStore& store) { return readDeviceId(store).has_value(); }

}  // namespace kelvora::link
