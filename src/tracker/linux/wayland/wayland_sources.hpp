#pragma once
// The sampler's sources on a Wayland compositor: the front window from the
// wlroots window list (no process id: the protocol carries none), idle
// seconds from the compositor's idle notification.
#include <memory>
#include <optional>

#include "tracker/linux/application_lookup.hpp"
#include "tracker/linux/wayland/wayland_bindings.hpp"
#include "tracker/sampler_sources.hpp"

namespace kelvora::tracker::linux_desktop {

class WlrFrontWindow final : public FrontWindowSource {
 public:
  WlrFrontWindow(std::shared_ptr<WaylandLink> link, std::shared_ptr<ApplicationLookup> lookup);
  std::optional<ForegroundApp> frontmost_app() override;

 private:
  std::shared_ptr<WaylandLink> link_;
  std::shared_ptr<ApplicationLookup> lookup_;
};

class WaylandIdle final : public IdleSource {
 public:
  explicit WaylandIdle(std::shared_ptr<WaylandLink> link);
  double idle_seconds() override;

 private:
  std::shared_ptr<WaylandLink> link_;
};

}  // namespace kelvora::tracker::linux_desktop
