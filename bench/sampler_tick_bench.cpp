// One sampler tick's platform work on the X11 layer against a private Xvfb:
// the front window's application and the idle time. Skips when no Xvfb can
// be started.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
// Xlib after the benchmark header; Xlib's macros are broad.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "../tests/support/private_x_server.hpp"
#include "../tests/support/x11_test_client.hpp"
#include "tracker/linux/desktop_sources.hpp"
#include "tracker/linux/x11/x11_display.hpp"

namespace {

struct BenchDisplay {
  std::unique_ptr<kelvora::testing::PrivateXServer> server =
      kelvora::testing::PrivateXServer::start();
  std::unique_ptr<kelvora::testing::X11TestClient> client;
  BenchDisplay() {
    if (!server) return;
    client = std::make_unique<kelvora::testing::X11TestClient>(server->display());
    const Window window = client->make_window();
    client->set_wm_class(window, "google-chrome", "Google-chrome");
    client->set_gtk_application_id(window, "org.example.Benchmark");
    client->set_active_window(window);
  }
};

BenchDisplay& display() {
  static BenchDisplay shared;  // one server for all benchmarks of this program
  return shared;
}

void bm_frontmost_app_and_idle(benchmark::State& state) {
  if (!display().server) {
    state.SkipWithError("no Xvfb could be started");
    return;
  }
  auto settings = kelvora::tracker::linux_desktop::settings_from_environment();
  settings.x11_display = display().server->display();
  const auto sources = kelvora::tracker::linux_desktop::make_desktop_sources_for(settings);
  sources.front_window->frontmost_app();  // connects and reads the desktop files once
  for (auto _ : state) {
    benchmark::DoNotOptimize(sources.front_window->frontmost_app());
    benchmark::DoNotOptimize(sources.idle->idle_seconds());
    benchmark::DoNotOptimize(sources.clock->wall_now());
  }
}
BENCHMARK(bm_frontmost_app_and_idle)->Unit(benchmark::kMicrosecond);

// The same tick on the X11 layer itself, with the round trips to the server
// it waits for.
void bm_x11_round_trips(benchmark::State& state) {
  if (!display().server) {
    state.SkipWithError("no Xvfb could be started");
    return;
  }
  kelvora::tracker::linux_desktop::X11Display x11(display().server->display());
  x11.active_window_identity();  // connects and reads the window once
  const uint64_t before = x11.connection()->round_trips();
  for (auto _ : state) {
    benchmark::DoNotOptimize(x11.active_window_identity());
    benchmark::DoNotOptimize(x11.connection()->idle_seconds());
  }
  state.counters["round_trips_per_tick"] =
      benchmark::Counter(static_cast<double>(x11.connection()->round_trips() - before),
                         benchmark::Counter::kAvgIterations);
}
BENCHMARK(bm_x11_round_trips)->Unit(benchmark::kMicrosecond);

// The sampler's own tick on that layer once nobody has touched the computer
// for X11_IDLE_ALARM_FROM: the idle time is followed by the server's alarm,
// so an unchanged tick waits for nothing.
void bm_x11_round_trips_while_idle(benchmark::State& state) {
  if (!display().server) {
    state.SkipWithError("no Xvfb could be started");
    return;
  }
  kelvora::tracker::linux_desktop::X11Display x11(display().server->display());
  x11.active_window_identity();
  const std::chrono::duration<double> alarm_from = kelvora::common::X11_IDLE_ALARM_FROM;
  while (x11.idle_seconds().value_or(0) < alarm_from.count())
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const uint64_t before = x11.connection()->round_trips();
  for (auto _ : state) {
    benchmark::DoNotOptimize(x11.active_window_identity());
    benchmark::DoNotOptimize(x11.idle_seconds());
  }
  state.counters["round_trips_per_tick"] =
      benchmark::Counter(static_cast<double>(x11.connection()->round_trips() - before),
                         benchmark::Counter::kAvgIterations);
}
BENCHMARK(bm_x11_round_trips_while_idle)->Unit(benchmark::kMicrosecond);

// The one-time cost the first tick of a sampler thread pays: connecting and
// indexing the installed desktop files.
void bm_first_tick(benchmark::State& state) {
  if (!display().server) {
    state.SkipWithError("no Xvfb could be started");
    return;
  }
  auto settings = kelvora::tracker::linux_desktop::settings_from_environment();
  settings.x11_display = display().server->display();
  for (auto _ : state) {
    const auto sources = kelvora::tracker::linux_desktop::make_desktop_sources_for(settings);
    benchmark::DoNotOptimize(sources.front_window->frontmost_app());
  }
}
BENCHMARK(bm_first_tick)->Unit(benchmark::kMillisecond);

}  // namespace
