#pragma once
// The windows a wlroots compositor lists through
// zwlr_foreign_toplevel_manager_v1, and which of them is activated. The
// state is what the last done event of each window confirmed.
#include <list>
#include <optional>
#include <string>

#include "tracker/linux/wayland/wayland_connection.hpp"

struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;
struct wl_array;

namespace kelvora::tracker::linux_desktop {

struct ToplevelState {
  std::optional<std::string> app_id = std::nullopt;  // valid UTF-8
  std::optional<std::string> title = std::nullopt;
  bool activated = false;
};

class WlrToplevels {
 public:
  // Null when the compositor does not offer the manager.
  static std::unique_ptr<WlrToplevels> bind(WaylandConnection& connection);

  struct BoundKey {
    explicit BoundKey() = default;
  };
  WlrToplevels(BoundKey, zwlr_foreign_toplevel_manager_v1* manager);
  ~WlrToplevels();
  WlrToplevels(const WlrToplevels&) = delete;
  WlrToplevels& operator=(const WlrToplevels&) = delete;

  // The activated window, as of the events dispatched so far.
  std::optional<ToplevelState> activated() const;

 private:
  struct Toplevel {
    WlrToplevels* owner = nullptr;
    zwlr_foreign_toplevel_handle_v1* handle = nullptr;
    ToplevelState pending;
    ToplevelState current;
  };
  static void on_toplevel(void* self, zwlr_foreign_toplevel_manager_v1* manager,
                          zwlr_foreign_toplevel_handle_v1* handle);
  static void on_finished(void* self, zwlr_foreign_toplevel_manager_v1* manager);
  static void on_title(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title);
  static void on_app_id(void* data, zwlr_foreign_toplevel_handle_v1*, const char* app_id);
  static void on_state(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* state);
  static void on_done(void* data, zwlr_foreign_toplevel_handle_v1*);
  static void on_closed(void* data, zwlr_foreign_toplevel_handle_v1*);

  zwlr_foreign_toplevel_manager_v1* manager_;
  std::list<Toplevel> toplevels_;  // stable addresses: each is its handle's listener data
};

}  // namespace kelvora::tracker::linux_desktop
