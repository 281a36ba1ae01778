#pragma once
// The tray icon (a StatusNotifierItem through libayatana-appindicator) with
// its menu of exactly "Open Kelvora" and "Quit".
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/gobject_ptr.hpp"

struct _AppIndicator;

namespace kelvora::shell {

struct TrayActions {
  std::function<void()> open;  // "Open Kelvora"
  std::function<void()> quit;  // "Quit"
};

// The texts of the menu, in order.
inline constexpr const char* TRAY_OPEN_LABEL = "Open Kelvora";
inline constexpr const char* TRAY_QUIT_LABEL = "Quit";

class Tray {
 public:
  // The tray, or the error text of what could not be created.
  static std::unique_ptr<Tray> create(TrayActions actions, std::string& error);
  explicit Tray(TrayActions actions) : actions_(std::move(actions)) {}  // use create()
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // Whether a tray host (a StatusNotifierWatcher on the session bus) shows
  // the item now. The item registers itself whenever one appears.
  bool host_present() const { return host_present_; }

 private:
  static void on_host_appeared(GDBusConnection*, const char*, const char*, gpointer self);
  static void on_host_vanished(GDBusConnection*, const char*, gpointer self);

  static void on_open(GtkMenuItem*, gpointer self);
  static void on_quit(GtkMenuItem*, gpointer self);

  TrayActions actions_;
  bool host_present_ = false;
  unsigned host_watch_ = 0;
  GObjectPtr<GtkWidget> menu_;  // sunk reference
  GObjectPtr<_AppIndicator> indicator_;
};

// Writes the embedded icon where the tray library can read it (a folder only
// this user may write: $XDG_RUNTIME_DIR/kelvora, else a private folder under
// the temporary directory) and returns its path; none when the build has no
// icon or it cannot be written.
std::optional<std::string> write_tray_icon();

}  // namespace kelvora::shell
