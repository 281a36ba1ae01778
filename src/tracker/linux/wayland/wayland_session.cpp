#include "tracker/linux/wayland/wayland_session.hpp"

#include <utility>

#include "common/diag.hpp"

namespace kelvora::tracker::linux_desktop {

std::unique_ptr<WaylandSession> WaylandSession::start(
    std::unique_ptr<WaylandConnection> connection) {
  if (!connection) return nullptr;
  auto session = std::make_unique<WaylandSession>();
  session->toplevels = WlrToplevels::bind(*connection);
  session->idle = IdleNotification::bind(*connection);
  if (!connection->roundtrip()) return nullptr;
  session->connection = std::move(connection);
  common::trace(common::DiagCategory::wayland, [&] {
    return std::string("connected: ") + (session->toplevels ? "a window list" : "no window list") +
           ", " + (session->idle ? "idle notifications" : "no idle notifications");
  });
  return session;
}

WaylandLink::WaylandLink(std::string display_name, std::unique_ptr<WaylandConnection> probed)
    : display_name_(std::move(display_name)) {
  if (probed) {
    session_ = WaylandSession::start(std::move(probed));
    pacer_.attempted();
  }
}

WaylandSession* WaylandLink::session() {
  if (session_ && !session_->connection->pump()) {
    common::trace(common::DiagCategory::wayland, [] {
      return std::string("the compositor's connection was lost; tried again within ") +
             std::to_string(common::RECONNECT_INTERVAL.count()) + " s";
    });
    session_.reset();
    pacer_.attempted();
  }
  if (session_) return session_.get();
  if (!pacer_.try_now()) return nullptr;
  session_ = WaylandSession::start(WaylandConnection::open(display_name_));
  return session_.get();
}

}  // namespace kelvora::tracker::linux_desktop
