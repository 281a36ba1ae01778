#pragma once
// One sampler thread's own connection to the X server, with the few
// questions the sampler asks it. Not shared between threads. It speaks XCB,
// not Xlib: the questions of one look travel together and cost one round
// trip, and a protocol error (a window that vanished mid-query) comes back
// as the answer to the request that caused it instead of going to Xlib's
// process-wide error handler, so it never reaches the toolkit's. Every
// error is reported as an absent answer; a lost connection by broken().
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tracker/linux/window_identity.hpp"

struct xcb_connection_t;

namespace kelvora::tracker::linux_desktop {

using XWindowId = uint32_t;

// What the server reported of a window it was asked to report on.
struct XWindowNews {
  enum class Kind { property_changed, destroyed };
  Kind kind = Kind::property_changed;
  XWindowId window = 0;
  bool active_window_property = false;  // the root's _NET_ACTIVE_WINDOW
  bool identity_property = false;       // WM_CLASS, _GTK_APPLICATION_ID or _NET_WM_PID
};

// The names of the properties the sampler reads, as this server numbers them.
struct X11Atoms {
  uint32_t net_active_window = 0;
  uint32_t gtk_application_id = 0;
  uint32_t net_wm_pid = 0;
};

// The SYNC extension's IDLETIME counter (milliseconds since the last input),
// as this server numbers it and its events.
struct X11IdleCounter {
  uint32_t counter = 0;
  uint8_t first_event = 0;
  uint8_t major_opcode = 0;
};

class X11Connection {
 public:
  // None when `display_name` cannot be opened. The name is passed in
  // (rather than read from $DISPLAY here) because it is read on the main
  // thread, where the environment is safe to read.
  static std::unique_ptr<X11Connection> open(const std::string& display_name);

  struct OpenedKey {  // only open() makes connections
    explicit OpenedKey() = default;
  };
  X11Connection(OpenedKey, xcb_connection_t* connection, XWindowId root, X11Atoms atoms,
                bool has_screen_saver, std::optional<X11IdleCounter> idle_counter);
  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  XWindowId root() const { return root_; }

  // The root's _NET_ACTIVE_WINDOW; none when missing, ill-formed or 0.
  // One round trip.
  std::optional<XWindowId> active_window();
  // Whether the root had _NET_ACTIVE_WINDOW at all at the last read (a
  // window manager keeps it there, 0 while no window is active); true until
  // the first read.
  bool active_window_named() const { return active_window_named_; }

  // The window's texts; none when the window does not exist (any more).
  // One round trip for all of them.
  std::optional<WindowIdentity> window_identity(XWindowId window);

  // From now on the server reports changes of the window's properties and,
  // with `destruction`, its end, as news (see take_news); or no longer.
  // Neither waits for the server.
  void follow(XWindowId window, bool destruction);
  void unfollow(XWindowId window);

  // Hands `note` the news already received, oldest first, without asking
  // the server. Errors of requests that have no answer are dropped here.
  void take_news(const std::function<void(const XWindowNews&)>& note);

  // Milliseconds since the last input, from the MIT-SCREEN-SAVER extension,
  // in seconds; none without the extension or on failure. One round trip.
  std::optional<double> idle_seconds();

  // Whether the server has the SYNC extension's IDLETIME counter.
  bool has_idle_alarm() const { return idle_counter_.has_value(); }
  // From now on the server sends news of the next input once the idle time
  // is at most `idle` (at once if it is already), by an alarm on IDLETIME;
  // see take_input_news. Does not wait for the server. False without the
  // counter (or once the server refused the alarm).
  bool arm_input_alarm(std::chrono::milliseconds idle);
  // Whether the alarm armed last has gone off (or the server refused it)
  // by the news received so far, without asking the server; once.
  bool take_input_news();

  // True once the connection to the server has been lost; then every
  // question answers none and the connection should be replaced.
  bool broken() const;

  // How often this connection has waited for the server so far (a batch of
  // questions answered together counts once).
  uint64_t round_trips() const { return round_trips_; }

 private:
  // Moves what the server has sent so far into news_ and input_news_.
  void read_events();

  xcb_connection_t* connection_;
  XWindowId root_;
  X11Atoms atoms_;
  bool has_screen_saver_ = false;
  std::optional<X11IdleCounter> idle_counter_;
  uint32_t input_alarm_ = 0;  // 0 until first armed
  bool input_news_ = false;
  std::vector<XWindowNews> news_;  // read, not yet taken
  uint64_t round_trips_ = 0;
  bool active_window_named_ = true;
};

}  // namespace kelvora::tracker::linux_desktop
