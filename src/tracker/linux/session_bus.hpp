#pragma once
// The sampler's own connection to the desktop's session bus (GDBus), for
// the sources that ask the desktop shell over D-Bus. Thread-safe; opened
// where the factory probes and then used by the sampler thread.
#include <gio/gio.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "common/gobject_handle.hpp"
#include "common/timings.hpp"

namespace kelvora::tracker::linux_desktop {

// A bounded wait: a desktop that hangs must not hold a tick for long.
using common::SESSION_BUS_CALL_TIMEOUT;

class SessionBus {
 public:
  // None when `address` is empty or the bus cannot be reached.
  static std::shared_ptr<SessionBus> open(const std::string& address);
  explicit SessionBus(GDBusConnection* connection);

  // The unique name owning `name`, or none.
  std::optional<std::string> owner(const std::string& name);

  // The reply's body, or none on an error (`error_text` says which).
  common::VariantPtr call(const char* destination, const char* path, const char* interface,
                          const char* method, GVariant* parameters, const GVariantType* reply_type,
                          std::string* error_text = nullptr);

  // Subscribes `callback` to the changes of `name`'s owner (it comes, goes
  // or changes hands), on the calling thread's default main context; the
  // subscription's id.
  guint follow_owner(const char* name, GDBusSignalCallback callback, gpointer data);

  GDBusConnection* connection() const { return connection_.get(); }
  std::string unique_name() const;

 private:
  common::GObjectPtr<GDBusConnection> connection_;
};

}  // namespace kelvora::tracker::linux_desktop
