#pragma once
// Whether a StatusNotifierItem host is on this desktop: the host owns
// org.kde.StatusNotifierWatcher on the session bus while it can. Watched for
// as long as this object lives; the answer changes, and `appeared` runs, on
// the thread-default main context of the one who made it.
#include <gio/gio.h>

#include <functional>

namespace kelvora::shell::linux_host {

inline constexpr const char* TRAY_HOST_NAME = "org.kde.StatusNotifierWatcher";

class TrayHostWatch {
 public:
  // Watches on `connection` (none: no bus, so never present). `changed` runs
  // each time a watcher appears (also a new owner of the name) or vanishes.
  explicit TrayHostWatch(GDBusConnection* connection, std::function<void()> changed = {});
  ~TrayHostWatch();
  TrayHostWatch(const TrayHostWatch&) = delete;
  TrayHostWatch& operator=(const TrayHostWatch&) = delete;

  bool present() const { return present_; }

 private:
  struct Callbacks;  // the bus watcher's, in the source file
  friend struct Callbacks;

  std::function<void()> changed_;
  bool present_ = false;
  unsigned watch_ = 0;
};

}  // namespace kelvora::shell::linux_host
