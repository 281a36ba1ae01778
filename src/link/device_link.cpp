#include "link/device_link.hpp"

#include "common/diag.hpp"

namespace kelvora::link {

std::optional<std::string> readDeviceId(KeyValueStore& store) {
  auto id = store.get(std::string(DEVICE_ID_KEY));
  if (!id || id->empty()) return std::nullopt;
  return id;
}

void writeDeviceId(KeyValueStore& store, const std::optional<std::string>& id) {
  const bool storing = id && !id->empty();
  const common::Result<void> written = storing ? store.set(std::string(DEVICE_ID_KEY), *id)
                                               : store.remove(std::string(DEVICE_ID_KEY));
  if (!written) {
    common::diag_warning(common::DiagCategory::store,
                         std::string(storing ? "the device id cannot be stored: "
                                             : "the device id cannot be removed: ") +
                             written.error().message);
  }
}

bool isLinked(KeyValueStore& store) { return readDeviceId(store).has_value(); }

}  // namespace kelvora::link
