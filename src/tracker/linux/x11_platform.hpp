#pragma once
// The sampler's platform on Linux with X11: the front window from the
// window manager's _NET_ACTIVE_WINDOW, its application from the window's
// GTK application id or WM_CLASS and the installed desktop files, the idle
// time from the MIT-SCREEN-SAVER extension, POSIX clocks. There is no script
// runner for browsers, so samples carry no tab address.
//
// Use from the shell (GTK main thread):
//   start_tracking(tracker, kelvora::tracker::linux_x11::make_x11_platform);
//   stop_tracking(tracker);  drain_samples(tracker);
// make_x11_platform reads the environment and installs the X error handler
// on the calling thread; the display is opened later, on the sampler thread,
// which then has a connection of its own. Without a display the platform
// reports nothing in front (so no samples) and an idle time of 0; it tries
// to connect again every few seconds.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tracker/sampler_platform.hpp"

namespace kelvora::tracker::linux_x11 {

struct X11Settings {
  std::string display_name;                             // "" = Xlib's default
  std::vector<std::filesystem::path> application_dirs;  // where desktop files live, best first
  std::string messages_locale;                          // e.g. "de_DE.UTF-8"; "" for none
};

// $DISPLAY; $XDG_DATA_HOME (or ~/.local/share) and $XDG_DATA_DIRS (or
// /usr/local/share:/usr/share), each with "applications"; the first of
// $LC_ALL, $LC_MESSAGES, $LANG that is set.
X11Settings settings_from_environment();

// The factory start_tracking takes: settings_from_environment(), read now.
std::shared_ptr<SamplerPlatform> make_x11_platform();
// The same with settings of the caller's choosing (tests, command-line tools).
std::shared_ptr<SamplerPlatform> make_x11_platform_for(X11Settings settings);

// Why the display in `settings` cannot be used for sampling, or none when it
// can: for a command-line front end that wants to fail early.
std::optional<std::string> display_problem(const X11Settings& settings);

}  // namespace kelvora::tracker::linux_x11
