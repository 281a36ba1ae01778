#pragma once
// The sampler's Wayland connection with what it bound: the wlroots window
// list and the idle notification, each where the compositor offers it.
// Replaced as a whole when the connection breaks, tried again no more
// often than every few seconds while the compositor cannot be reached.
#include <memory>
#include <optional>
#include <string>

#include "tracker/linux/reconnect_pacer.hpp"
#include "tracker/linux/wayland/idle_notification.hpp"
#include "tracker/linux/wayland/wayland_connection.hpp"
#include "tracker/linux/wayland/wlr_toplevels.hpp"
#include "tracker/sampler_sources.hpp"

namespace kelvora::tracker::linux_desktop {

struct WaylandBindings {
  std::unique_ptr<WaylandConnection> connection;
  std::unique_ptr<WlrToplevels> toplevels;  // null where not offered
  std::unique_ptr<IdleNotification> idle;   // null where not offered

  // Binds both and waits for the compositor's first answers.
  static std::unique_ptr<WaylandBindings> start(std::unique_ptr<WaylandConnection> connection);
};

class WaylandLink {
 public:
  // `probed` is the connection the factory probed with (may be null).
  WaylandLink(std::string display_name, std::unique_ptr<WaylandConnection> probed);

  // The live bindings with their events of the moment dispatched, or null
  // while there are none.
  WaylandBindings* bindings();

 private:
  std::string display_name_;
  std::unique_ptr<WaylandBindings> bindings_;
  ReconnectPacer pacer_;
};

}  // namespace kelvora::tracker::linux_desktop
