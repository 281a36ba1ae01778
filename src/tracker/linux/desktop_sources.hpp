#pragma once
// The one place that picks the sampler's sources for the running Linux
// desktop.
//
// Use from the shell (GTK main thread):
//   start_tracking(tracker, kelvora::tracker::linux_desktop::make_desktop_sources);
//   stop_tracking(tracker);  drain_samples(tracker);
#include <optional>
#include <string>

#include "tracker/linux/desktop_settings.hpp"
#include "tracker/sampler_sources.hpp"

namespace kelvora::tracker::linux_desktop {

// The factory start_tracking takes: settings_from_environment(), read now.
std::optional<SamplerSources> make_desktop_sources();
// The same with settings of the caller's choosing (tests, command-line tools).
SamplerSources make_desktop_sources_for(const DesktopSettings& settings);

// Why sampling cannot work with `settings`, or none when it can: for a
// command-line front end that wants to fail early.
std::optional<std::string> desktop_problem(const DesktopSettings& settings);

}  // namespace kelvora::tracker::linux_desktop
