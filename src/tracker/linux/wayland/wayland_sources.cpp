#include "tracker/linux/wayland/wayland_sources.hpp"

#include <utility>

#include "tracker/linux/posix_clock.hpp"

namespace kelvora::tracker::linux_desktop {

WlrFrontWindow::WlrFrontWindow(std::shared_ptr<WaylandLink> link,
                               std::shared_ptr<ApplicationLookup> lookup)
    : link_(std::move(link)), lookup_(std::move(lookup)) {}

std::optional<ForegroundApp> WlrFrontWindow::frontmost_app() {
  WaylandBindings* bindings = link_->bindings();
  if (!bindings || !bindings->toplevels) return std::nullopt;
  std::optional<ToplevelState> front = bindings->toplevels->activated();
  if (!front) return std::nullopt;
  return lookup_->identify(WindowIdentity{.app_id = std::move(front->app_id)});
}

WaylandIdle::WaylandIdle(std::shared_ptr<WaylandLink> link) : link_(std::move(link)) {}

double WaylandIdle::idle_seconds() {
  WaylandBindings* bindings = link_->bindings();
  if (!bindings || !bindings->idle) return 0.0;
  return bindings->idle->idle_seconds(posix_monotonic_now());
}

}  // namespace kelvora::tracker::linux_desktop
