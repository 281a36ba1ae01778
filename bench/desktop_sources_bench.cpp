// One sampler tick's platform work with the sources the factory picks for
// the desktop this runs on ($WAYLAND_DISPLAY, $DISPLAY, the session bus):
// the whole tick (front window, idle time, wall clock), then the front
// window and the idle source each on its own. Run it inside each desktop
// with bench/desktop_tick_costs.py, which starts the compositors headless.
// Skips when no desktop answers.
#include <benchmark/benchmark.h>

#include <functional>

#include "tracker/linux/desktop_sources.hpp"

namespace {

using kelvora::tracker::SamplerSources;
using kelvora::tracker::linux_desktop::check_desktop;
using kelvora::tracker::linux_desktop::DesktopChoice;
using kelvora::tracker::linux_desktop::make_desktop_sources_for;
using kelvora::tracker::linux_desktop::settings_from_environment;

void measure(benchmark::State& state, const std::function<void(SamplerSources&)>& tick) {
  const auto settings = settings_from_environment();
  if (const auto usable = check_desktop(settings); !usable) {
    state.SkipWithError(usable.error().message.c_str());
    return;
  }
  DesktopChoice choice;
  auto sources = make_desktop_sources_for(settings, &choice);
  // The first tick connects, loads a script or reads the desktop files.
  const auto front = sources.front_window->frontmost_app();
  sources.idle->idle_seconds();
  // The app in front, so that a tick that found nothing is not taken for a
  // cheap one.
  state.SetLabel(choice.front_window + " + " + choice.idle + ": " +
                 (front && front->identifier ? *front->identifier : "no app"));
  for (auto _ : state) tick(sources);
}

void bm_desktop_tick(benchmark::State& state) {
  measure(state, [](SamplerSources& sources) {
    benchmark::DoNotOptimize(sources.front_window->frontmost_app());
    benchmark::DoNotOptimize(sources.idle->idle_seconds());
    benchmark::DoNotOptimize(sources.clock->wall_now());
  });
}
BENCHMARK(bm_desktop_tick)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void bm_front_window(benchmark::State& state) {
  measure(state, [](SamplerSources& sources) {
    benchmark::DoNotOptimize(sources.front_window->frontmost_app());
  });
}
BENCHMARK(bm_front_window)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void bm_idle(benchmark::State& state) {
  measure(state,
          [](SamplerSources& sources) { benchmark::DoNotOptimize(sources.idle->idle_seconds()); });
}
BENCHMARK(bm_idle)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
