#pragma once
// One connection to the Wayland compositor with the globals its registry
// offered at connect time. Used on one thread at a time: made by the
// factory while it probes, then handed to the sampler thread. Events are
// read only when pump() is called, never waited for.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/timings.hpp"

struct wl_display;
struct wl_registry;
struct wl_interface;

namespace kelvora::tracker::linux_desktop {

class WaylandConnection {
 public:
  struct Global {
    uint32_t name = 0;
    std::string interface = {};
    uint32_t version = 0;
  };

  // None when no compositor answers at `display_name` ($WAYLAND_DISPLAY's
  // form: a name under $XDG_RUNTIME_DIR or an absolute path) within `limit`.
  static std::unique_ptr<WaylandConnection> open(
      const std::string& display_name,
      std::chrono::milliseconds limit = common::WAYLAND_ANSWER_LIMIT);

  struct OpenedKey {
    explicit OpenedKey() = default;
  };
  WaylandConnection(OpenedKey, wl_display* display);
  ~WaylandConnection();
  WaylandConnection(const WaylandConnection&) = delete;
  WaylandConnection& operator=(const WaylandConnection&) = delete;

  bool offers(std::string_view interface) const;
  // Binds the global of `interface` at `version` or the compositor's lower
  // one; null when it is not offered.
  void* bind(const wl_interface& interface, uint32_t version);

  // Sends what is queued, reads whatever events have arrived and dispatches
  // them, without blocking. False once the connection has failed.
  bool pump();
  // Waits until the compositor has handled every request sent so far (and
  // their events have been dispatched). False on failure, and when it does
  // not answer within `limit`: the connection then counts as failed.
  bool roundtrip(std::chrono::milliseconds limit = common::WAYLAND_ANSWER_LIMIT);
  bool broken() const;

  wl_display* display() const { return display_; }

 private:
  static void on_global(void* self, wl_registry* registry, uint32_t name, const char* interface,
                        uint32_t version);
  static void on_global_remove(void* self, wl_registry* registry, uint32_t name);

  // Reads and dispatches what has come, waiting up to `wait_ms` for it
  // unless something was already queued.
  bool pump_once(int wait_ms);

  wl_display* display_;
  wl_registry* registry_ = nullptr;
  bool failed_ = false;
  std::vector<Global> globals_;
};

}  // namespace kelvora::tracker::linux_desktop
