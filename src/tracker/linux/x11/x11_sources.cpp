#include "tracker/linux/x11/x11_sources.hpp"

#include <utility>

#include "tracker/linux/x11/x11_errors.hpp"

namespace kelvora::tracker::linux_desktop {

X11FrontWindow::X11FrontWindow(std::shared_ptr<X11Display> display,
                               std::shared_ptr<ApplicationLookup> lookup)
    : display_(std::move(display)), lookup_(std::move(lookup)) {
  install_x_error_handler();
}

std::optional<ForegroundApp> X11FrontWindow::frontmost_app() {
  X11Connection* x = display_->connection();
  if (!x) return std::nullopt;
  const std::optional<unsigned long> window = x->active_window();
  if (!window) return std::nullopt;
  const std::optional<WindowIdentity> identity = x->window_identity(*window);
  if (!identity) return std::nullopt;  // it vanished between the two questions
  return lookup_->identify(*identity);
}

X11Idle::X11Idle(std::shared_ptr<X11Display> display) : display_(std::move(display)) {
  install_x_error_handler();
}

double X11Idle::idle_seconds() {
  X11Connection* x = display_->connection();
  return x ? x->idle_seconds().value_or(0.0) : 0.0;
}

std::optional<std::string> x11_display_problem(const std::string& display_name) {
  if (display_name.empty()) return "DISPLAY is not set; sampling needs an X display";
  if (!X11Connection::open(display_name))
    return "cannot open the X display \"" + display_name + "\"";
  return std::nullopt;
}

}  // namespace kelvora::tracker::linux_desktop
