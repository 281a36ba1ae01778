#pragma once
// The one place that picks the sampler's sources for the running Linux
// desktop, by probing rather than by trusting the environment (a headless
// compositor sets only WAYLAND_DISPLAY):
//   front window: a Wayland compositor that answers at $WAYLAND_DISPLAY
//     with zwlr_foreign_toplevel_manager_v1 -> wlroots; else org.kde.KWin
//     on the session bus -> a KWin script; else org.gnome.Shell -> our
//     GNOME Shell extension; without a Wayland compositor, $DISPLAY -> X11.
//     Inside a Wayland session the front app never comes from X11.
//   idle: ext_idle_notifier_v1, org_kde_kwin_idle, Mutter's IdleMonitor,
//     XScreenSaver, in that order.
// Where nothing answers, samples say no app (or idle 0) and the reason is
// written once to stderr.
//
// Use from the core's main thread:
//   start_tracking(tracker, kelvora::tracker::linux_desktop::make_desktop_sources);
//   stop_tracking(tracker);  drain_samples(tracker);
#include <optional>
#include <string>

#include "common/result.hpp"
#include "tracker/linux/desktop_settings.hpp"
#include "tracker/sampler_sources.hpp"

namespace kelvora::tracker::linux_desktop {

// What the probe found, by name (for messages, tests and kelvora-dev).
struct DesktopChoice {
  std::string front_window;  // "wlroots", "kwin", "gnome", "x11" or "none"
  std::string idle;          // "ext_idle_notifier_v1", "org_kde_kwin_idle", "mutter", "x11", "none"
};

// The factory start_tracking takes: settings_from_environment(), read now.
std::optional<SamplerSources> make_desktop_sources();
// The same with settings of the caller's choosing (tests, command-line
// tools); `choice`, when given, receives what was picked.
SamplerSources make_desktop_sources_for(const DesktopSettings& settings,
                                        DesktopChoice* choice = nullptr);

// Whether sampling can work with `settings` (a desktop answers); a failure
// says why not. For a front end that wants to fail early.
common::Result<void> check_desktop(const DesktopSettings& settings);

}  // namespace kelvora::tracker::linux_desktop
