#pragma once
// One sampler thread's own connection to the X server, with the few
// questions the sampler asks it. Not shared between threads. Every protocol
// error is swallowed (see x11_errors.hpp) and reported as an absent answer;
// a lost connection is reported by broken().
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "tracker/linux/window_identity.hpp"

struct _XDisplay;

namespace kelvora::tracker::linux_desktop {

class X11Connection {
 public:
  // None when `display_name` cannot be opened. The name is passed in
  // (rather than read from $DISPLAY here) because it is read on the main
  // thread, where the environment is safe to read.
  static std::unique_ptr<X11Connection> open(const std::string& display_name);

  struct OpenedKey {  // only open() makes connections
    explicit OpenedKey() = default;
  };
  X11Connection(OpenedKey, _XDisplay* display);
  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  // The root window's _NET_ACTIVE_WINDOW; none when missing or 0.
  std::optional<unsigned long> active_window();

  // The window's texts; none when the window does not exist (any more).
  std::optional<WindowIdentity> window_identity(unsigned long window);

  // Milliseconds since the last input, from the MIT-SCREEN-SAVER extension,
  // in seconds; none without the extension or on failure.
  std::optional<double> idle_seconds();

  // True once the connection to the server has been lost; then every
  // question answers none and the connection should be replaced.
  bool broken() const { return broken_.load(); }

 private:
  struct Atoms;
  static void on_connection_lost(_XDisplay* display, void* self);

  _XDisplay* display_;
  std::unique_ptr<Atoms> atoms_;
  bool has_screen_saver_ = false;
  std::atomic<bool> broken_{false};
};

}  // namespace kelvora::tracker::linux_desktop
