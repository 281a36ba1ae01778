#include "shell/linux/tray_host_watch.hpp"

#include "shell/linux/bus_object.hpp"

namespace kelvora::shell::linux_host {

struct TrayHostWatch::Callbacks {
  static void appeared(GDBusConnection*, const char*, const char*, gpointer self) {
    set(self, true);
  }
  static void vanished(GDBusConnection*, const char*, gpointer self) { set(self, false); }

  static void set(gpointer self, bool present) {
    auto& watch = *static_cast<TrayHostWatch*>(self);
    watch.present_ = present;
    run_action(watch.changed_);
  }
};

TrayHostWatch::TrayHostWatch(GDBusConnection* connection, std::function<void()> changed)
    : changed_(std::move(changed)) {
  if (connection == nullptr) return;
  watch_ =
      g_bus_watch_name_on_connection(connection, TRAY_HOST_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                     &Callbacks::appeared, &Callbacks::vanished, this, nullptr);
}

TrayHostWatch::~TrayHostWatch() {
  if (watch_ != 0) g_bus_unwatch_name(watch_);
}

}  // namespace kelvora::shell::linux_host
