#include "tracker/linux/gnome/settings_write.hpp"

#include <gio/gio.h>

#include <future>
#include <memory>
#include <system_error>
#include <thread>

namespace kelvora::tracker::linux_desktop {

bool settings_written_within(std::chrono::milliseconds limit) {
  // The sync runs on a thread of its own, left behind once the limit has
  // passed; it ends with the backend's answer or its timeout.
  auto synced = std::make_shared<std::promise<void>>();
  std::future<void> done = synced->get_future();
  try {
    std::thread([synced] {
      g_settings_sync();
      synced->set_value();
    }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  return done.wait_for(limit) == std::future_status::ready;
}

}  // namespace kelvora::tracker::linux_desktop
