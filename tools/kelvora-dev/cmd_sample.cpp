// sample --seconds N: runs the real sampler on this desktop for N seconds
// (a fraction is allowed), then prints what a drain_samples returns.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "commands.hpp"
#include "tracker/linux/desktop_sources.hpp"
#include "tracker/tracking_commands.hpp"

namespace kelvora::dev {
namespace {

constexpr double MAX_SECONDS = 24 * 3600;

int usage() {
  std::fputs("usage: kelvora-dev sample --seconds N\n", stderr);
  return 2;
}

std::optional<double> parse_seconds(const Args& args) {
  if (args.size() != 2 || args[0] != "--seconds") return std::nullopt;
  char* end = nullptr;
  const double seconds = std::strtod(args[1].c_str(), &end);
  if (end == args[1].c_str() || *end != '\0' || !std::isfinite(seconds) || seconds < 0 ||
      seconds > MAX_SECONDS)
    return std::nullopt;
  return seconds;
}

}  // namespace

int run_sample(const Args& args) {
  const std::optional<double> seconds = parse_seconds(args);
  if (!seconds) return usage();
  const tracker::linux_desktop::DesktopSettings settings =
      tracker::linux_desktop::settings_from_environment();
  if (const common::Result<void> usable = tracker::linux_desktop::check_desktop(settings);
      !usable) {
    std::fprintf(stderr, "kelvora-dev sample: %s\n", usable.error().message.c_str());
    return 2;
  }
  tracker::Tracker tracker;
  const auto started = tracker::start_tracking(
      tracker, [&settings] { return tracker::linux_desktop::make_desktop_sources_for(settings); });
  if (started != tracker::StartOutcome::started) {
    std::fputs("kelvora-dev sample: the sampler thread could not be started\n", stderr);
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(*seconds));
  const std::string drained = tracker::drain_samples(tracker);
  std::cout << drained << '\n';
  // A tick with no app in front takes no sample: an empty array says why.
  if (drained == "[]")
    std::fputs("kelvora-dev sample: no app was in front at any tick, so there is no sample\n",
               stderr);
  // What the linked screen would say about the front-window source.
  if (const auto notice = tracker::tracking_notice(tracker))
    std::fprintf(stderr, "kelvora-dev sample: %s\n", notice->c_str());
  tracker::stop_tracking(tracker);
  return 0;
}

}  // namespace kelvora::dev
