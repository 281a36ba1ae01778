#include "tracker/linux/wayland/wayland_bindings.hpp"

#include <utility>

#include "common/diag.hpp"

namespace kelvora::tracker::linux_desktop {

std::unique_ptr<WaylandBindings> WaylandBindings::start(
    std::unique_ptr<WaylandConnection> connection) {
  if (!connection) return nullptr;
  auto bindings = std::make_unique<WaylandBindings>();
  bindings->toplevels = WlrToplevels::bind(*connection);
  bindings->idle = IdleNotification::bind(*connection);
  if (!connection->roundtrip()) return nullptr;
  bindings->connection = std::move(connection);
  common::trace(common::DiagCategory::wayland, [&] {
    return std::string("connected: ") + (bindings->toplevels ? "a window list" : "no window list") +
           ", " + (bindings->idle ? "idle notifications" : "no idle notifications");
  });
  return bindings;
}

WaylandLink::WaylandLink(std::string display_name, std::unique_ptr<WaylandConnection> probed)
    : display_name_(std::move(display_name)) {
  if (probed) {
    bindings_ = WaylandBindings::start(std::move(probed));
    pacer_.attempted();
  }
}

WaylandBindings* WaylandLink::bindings() {
  if (bindings_ && !bindings_->connection->pump()) {
    bindings_.reset();
    pacer_.lost(common::DiagCategory::wayland, "the compositor's connection");
  }
  if (bindings_) return bindings_.get();
  if (!pacer_.try_now()) return nullptr;
  bindings_ = WaylandBindings::start(WaylandConnection::open(display_name_));
  return bindings_.get();
}

}  // namespace kelvora::tracker::linux_desktop
