#include "tracker/linux/x11/x11_sources.hpp"

#include <utility>

namespace kelvora::tracker::linux_desktop {

X11FrontWindow::X11FrontWindow(std::shared_ptr<X11Display> display,
                               std::shared_ptr<ApplicationLookup> lookup)
    : display_(std::move(display)), lookup_(std::move(lookup)) {}

std::optional<ForegroundApp> X11FrontWindow::frontmost_app() {
  const std::optional<WindowIdentity> identity = display_->active_window_identity();
  if (!identity) return std::nullopt;
  return lookup_->identify(*identity);
}

std::optional<std::string> X11FrontWindow::missing() {
  X11Connection* x = display_->connection();
  if (!x || x->active_window_named()) return std::nullopt;
  return std::string(TEXT_NO_WINDOW_MANAGER);
}

X11Idle::X11Idle(std::shared_ptr<X11Display> display) : display_(std::move(display)) {}

double X11Idle::idle_seconds() { return display_->idle_seconds().value_or(0.0); }

common::Result<void> check_x11_display(const std::string& display_name) {
  if (display_name.empty())
    return common::failure("DISPLAY is not set; sampling needs an X display");
  if (!X11Connection::open(display_name))
    return common::failure("cannot open the X display \"" + display_name + "\"");
  return {};
}

}  // namespace kelvora::tracker::linux_desktop
