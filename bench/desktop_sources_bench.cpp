// One sampler tick's platform work with the sources the factory picks for
// the desktop this runs on ($WAYLAND_DISPLAY, $DISPLAY, the session bus):
// the front window, the idle time and the wall clock. Run it inside each
// desktop with bench/desktop_tick_costs.py, which starts the compositors
// headless. Skips when no desktop answers.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "tracker/linux/desktop_sources.hpp"

namespace {

using kelvora::tracker::linux_desktop::DesktopChoice;
using kelvora::tracker::linux_desktop::desktop_problem;
using kelvora::tracker::linux_desktop::make_desktop_sources_for;
using kelvora::tracker::linux_desktop::settings_from_environment;

void BM_DesktopTick(benchmark::State& state) {
  const auto settings = settings_from_environment();
  if (const auto problem = desktop_problem(settings)) {
    state.SkipWithError(problem->c_str());
    return;
  }
  DesktopChoice choice;
  const auto sources = make_desktop_sources_for(settings, &choice);
  state.SetLabel(choice.front_window + " + " + choice.idle);
  // The first tick connects, loads a script or reads the desktop files.
  sources.front_window->frontmost_app();
  for (auto _ : state) {
    benchmark::DoNotOptimize(sources.front_window->frontmost_app());
    benchmark::DoNotOptimize(sources.idle->idle_seconds());
    benchmark::DoNotOptimize(sources.clock->wall_now());
  }
}
BENCHMARK(BM_DesktopTick)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
