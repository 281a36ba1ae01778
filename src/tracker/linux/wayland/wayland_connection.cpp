#include "tracker/linux/wayland/wayland_connection.hpp"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "common/diag.hpp"

namespace kelvora::tracker::linux_desktop {

std::unique_ptr<WaylandConnection> WaylandConnection::open(const std::string& display_name,
                                                           std::chrono::milliseconds limit) {
  if (display_name.empty()) return nullptr;
  wl_display* display = wl_display_connect(display_name.c_str());
  if (!display) return nullptr;
  auto connection = std::make_unique<WaylandConnection>(OpenedKey{}, display);
  if (!connection->roundtrip(limit)) return nullptr;
  return connection;
}

WaylandConnection::WaylandConnection(OpenedKey, wl_display* display) : display_(display) {
  static const wl_registry_listener listener{&WaylandConnection::on_global,
                                             &WaylandConnection::on_global_remove};
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &listener, this);
}

WaylandConnection::~WaylandConnection() {
  if (registry_) wl_registry_destroy(registry_);
  wl_display_disconnect(display_);
}

void WaylandConnection::on_global(void* self, wl_registry*, uint32_t name, const char* interface,
                                  uint32_t version) {
  static_cast<WaylandConnection*>(self)->globals_.push_back({name, interface, version});
}

void WaylandConnection::on_global_remove(void* self, wl_registry*, uint32_t name) {
  auto& globals = static_cast<WaylandConnection*>(self)->globals_;
  std::erase_if(globals, [name](const Global& global) { return global.name == name; });
}

bool WaylandConnection::offers(std::string_view interface) const {
  return std::any_of(globals_.begin(), globals_.end(),
                     [&](const Global& global) { return global.interface == interface; });
}

void* WaylandConnection::bind(const wl_interface& interface, uint32_t version) {
  const auto global = std::find_if(globals_.begin(), globals_.end(),
                                   [&](const Global& g) { return g.interface == interface.name; });
  if (global == globals_.end()) return nullptr;
  return wl_registry_bind(registry_, global->name, &interface, std::min(version, global->version));
}

bool WaylandConnection::pump() {
  if (broken()) return false;
  if (!pump_once(0)) failed_ = true;
  return !failed_;
}

bool WaylandConnection::pump_once(int wait_ms) {
  while (wl_display_prepare_read(display_) != 0) {
    if (wl_display_dispatch_pending(display_) < 0) return false;
    wait_ms = 0;  // what came may be what the caller waits for
  }
  if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
    wl_display_cancel_read(display_);
    return false;
  }
  pollfd readable{wl_display_get_fd(display_), POLLIN, 0};
  if (poll(&readable, 1, wait_ms) > 0 && (readable.revents & POLLIN)) {
    if (wl_display_read_events(display_) < 0) return false;
  } else {
    wl_display_cancel_read(display_);
    if (readable.revents & (POLLHUP | POLLERR)) return false;
  }
  return wl_display_dispatch_pending(display_) >= 0;
}

// wl_display_roundtrip() waits without end for a compositor that has stopped
// answering; this one waits at most `limit`.
bool WaylandConnection::roundtrip(std::chrono::milliseconds limit) {
  if (broken()) return false;
  static const wl_callback_listener listener{
      [](void* done, wl_callback*, uint32_t) { *static_cast<bool*>(done) = true; }};
  bool done = false;
  wl_callback* callback = wl_display_sync(display_);
  wl_callback_add_listener(callback, &listener, &done);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done && !failed_) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      common::diag_warning(
          common::DiagCategory::wayland,
          "the compositor did not answer within " + std::to_string(limit.count()) + " ms");
      failed_ = true;
    } else if (!pump_once(static_cast<int>(std::min<int64_t>(left.count(), 1'000)))) {
      failed_ = true;
    }
  }
  wl_callback_destroy(callback);
  return !failed_;
}

bool WaylandConnection::broken() const { return failed_ || wl_display_get_error(display_) != 0; }

}  // namespace kelvora::tracker::linux_desktop
