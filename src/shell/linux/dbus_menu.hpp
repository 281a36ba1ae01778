#pragma once
// A fixed menu exported over com.canonical.dbusmenu, the protocol through
// which tray hosts read and click a StatusNotifierItem's menu. The menu never
// changes: its entries are enabled, visible, plain items with a label. Calls
// are answered on the thread-default main context of the one who made it.
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/gobject_handle.hpp"
#include "common/result.hpp"

namespace kelvora::shell::linux_host {

inline constexpr const char* DBUS_MENU_INTERFACE = "com.canonical.dbusmenu";
// The id of the menu itself; its entries are numbered from 1 in order.
inline constexpr int DBUS_MENU_ROOT_ID = 0;

struct MenuEntry {
  std::string label;
  std::function<void()> action;  // on a click, once the click has been answered
};

class DbusMenu {
 public:
  // Exports the menu at `path` on `connection` until the object is destroyed.
  static common::Result<std::unique_ptr<DbusMenu>> export_menu(GDBusConnection* connection,
                                                               const std::string& path,
                                                               std::vector<MenuEntry> entries);
  ~DbusMenu();
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;

 private:
  struct Calls;  // the D-Bus handlers, in the source file
  friend struct Calls;

  DbusMenu(GDBusConnection* connection, std::vector<MenuEntry> entries);

  bool known(int id) const { return id >= DBUS_MENU_ROOT_ID && id <= int(entries_.size()); }
  // A click on `id` (a known one): its action runs after the answer has left.
  void clicked(int id);
  void start_flush();
  void flush_done();

  common::GObjectPtr<GDBusConnection> connection_;
  std::vector<MenuEntry> entries_;
  // Cancelled on destruction: clicks not yet run are dropped.
  common::GObjectPtr<GCancellable> pending_;
  std::vector<int> flushing_;  // clicked ids whose answers the running flush sends
  std::vector<int> waiting_;   // clicked ids answered since it began
  bool flush_running_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  unsigned registration_ = 0;
};

}  // namespace kelvora::shell::linux_host
