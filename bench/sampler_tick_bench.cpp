// One sampler tick's platform work on the X11 layer against a private Xvfb:
// the front window's application and the idle time. Skips when no Xvfb can
// be started.
#include <benchmark/benchmark.h>
// Xlib after the benchmark header; Xlib's macros are broad.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "../tests/support/private_x_server.hpp"
#include "../tests/support/x11_test_client.hpp"
#include "tracker/linux/desktop_sources.hpp"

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

void BM_FrontmostAppAndIdle(benchmark::State& state) {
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
BENCHMARK(BM_FrontmostAppAndIdle)->Unit(benchmark::kMicrosecond);

// The one-time cost the first tick of a sampler thread pays: connecting and
// indexing the installed desktop files.
void BM_FirstTick(benchmark::State& state) {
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
BENCHMARK(BM_FirstTick)->Unit(benchmark::kMillisecond);

}  // namespace
