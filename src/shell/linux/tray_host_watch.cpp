#include "shell/linux/tray_host_watch.hpp"

#include <gio/gio.h>

namespace kelvora::shell::linux_host {

struct TrayHostWatch::Callbacks {
  static void appeared(GDBusConnection*, const char*, const char*, gpointer self) {
    static_cast<TrayHostWatch*>(self)->present_ = true;
  }
  static void vanished(GDBusConnection*, const char*, gpointer self) {
    static_cast<TrayHostWatch*>(self)->present_ = false;
  }
};

TrayHostWatch::TrayHostWatch()
    : watch_(g_bus_watch_name(G_BUS_TYPE_SESSION, TRAY_HOST_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE,
                              &Callbacks::appeared, &Callbacks::vanished, this, nullptr)) {}

TrayHostWatch::~TrayHostWatch() {
  if (watch_ != 0) g_bus_unwatch_name(watch_);
}

}  // namespace kelvora::shell::linux_host
