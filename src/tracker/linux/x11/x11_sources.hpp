#pragma once
// The sampler's sources on X11: the front window from the window manager's
// _NET_ACTIVE_WINDOW, its application from the window's GTK application id
// or WM_CLASS and the installed desktop files, its process from
// _NET_WM_PID; the idle time from the MIT-SCREEN-SAVER extension, followed
// by an alarm on the SYNC extension's IDLETIME counter while it is long
// (x11_idle_watch.hpp). The front window is followed by the server's news
// (x11_active_window.hpp), so a tick asks the server nothing unless
// something changed or the user is at the keyboard.
//
// The display is opened on first use, on the sampler thread, which then has
// a connection of its own. Without a display
// the sources report nothing in front (so no samples) and an idle time of
// 0, and try to connect again every few seconds.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "tracker/linux/application_lookup.hpp"
#include "tracker/linux/x11/x11_display.hpp"
#include "tracker/sampler_sources.hpp"

namespace kelvora::tracker::linux_desktop {

inline constexpr std::string_view TEXT_NO_WINDOW_MANAGER =
    "No window manager on this display names the window in front, so no app is recorded.";

class X11FrontWindow final : public FrontWindowSource {
 public:
  X11FrontWindow(std::shared_ptr<X11Display> display, std::shared_ptr<ApplicationLookup> lookup);
  std::optional<ForegroundApp> frontmost_app() override;
  // Says so while no window manager names the active window (none runs, or
  // one without _NET_ACTIVE_WINDOW): then no app is ever in front.
  std::optional<std::string> missing() override;

 private:
  std::shared_ptr<X11Display> display_;
  std::shared_ptr<ApplicationLookup> lookup_;
};

class X11Idle final : public IdleSource {
 public:
  explicit X11Idle(std::shared_ptr<X11Display> display);
  double idle_seconds() override;

 private:
  std::shared_ptr<X11Display> display_;
};

// Whether `display_name` can be used for sampling; a failure says why not.
common::Result<void> check_x11_display(const std::string& display_name);

}  // namespace kelvora::tracker::linux_desktop
