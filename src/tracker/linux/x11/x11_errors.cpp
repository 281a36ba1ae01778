#include "tracker/linux/x11/x11_errors.hpp"

#include <X11/Xlib.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

namespace kelvora::tracker::linux_desktop {
namespace {

// Xlib's handler takes no user data, so its state has to be process-wide.
struct HandlerState {
  std::mutex mutex;
  std::vector<Display*> sampler_displays;
  XErrorHandler previous = nullptr;
  XIOErrorHandler previous_io = nullptr;
  std::once_flag installed;
};

// Never destroyed: Xlib may call the handlers from a sampler thread that is
// still ending while the process exits and runs its static destructors.
HandlerState& handler_state() {
  alignas(HandlerState) static unsigned char storage[sizeof(HandlerState)];
  static HandlerState* const state = ::new (static_cast<void*>(storage)) HandlerState();
  return *state;
}

bool is_sampler_display(HandlerState& state, Display* display) {
  const auto& ours = state.sampler_displays;
  return std::find(ours.begin(), ours.end(), display) != ours.end();
}

int on_x_error(Display* display, XErrorEvent* event) {
  HandlerState& state = handler_state();
  XErrorHandler previous = nullptr;
  {
    const std::lock_guard lock(state.mutex);
    if (is_sampler_display(state, display)) return 0;
    previous = state.previous;
  }
  return previous ? previous(display, event) : 0;
}

// A lost connection. For the sampler's own, returning lets Xlib go on to the
// connection's exit handler, which marks it broken instead of ending the
// process.
int on_x_io_error(Display* display) {
  HandlerState& state = handler_state();
  XIOErrorHandler previous = nullptr;
  {
    const std::lock_guard lock(state.mutex);
    if (is_sampler_display(state, display)) return 0;
    previous = state.previous_io;
  }
  return previous ? previous(display) : 0;
}

}  // namespace

void install_x_error_handler() {
  HandlerState& state = handler_state();
  std::call_once(state.installed, [&] {
    const XErrorHandler previous = XSetErrorHandler(on_x_error);
    const XIOErrorHandler previous_io = XSetIOErrorHandler(on_x_io_error);
    const std::lock_guard lock(state.mutex);
    state.previous = previous;
    state.previous_io = previous_io;
  });
}

void register_sampler_display(Display* display) {
  HandlerState& state = handler_state();
  const std::lock_guard lock(state.mutex);
  state.sampler_displays.push_back(display);
}

void unregister_sampler_display(Display* display) {
  HandlerState& state = handler_state();
  const std::lock_guard lock(state.mutex);
  auto& ours = state.sampler_displays;
  ours.erase(std::remove(ours.begin(), ours.end(), display), ours.end());
}

}  // namespace kelvora::tracker::linux_desktop
