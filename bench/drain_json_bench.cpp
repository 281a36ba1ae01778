// drain_samples with a full buffer: 3600 samples moved out and written as
// JSON, as a page that stopped draining for an hour would get them; and one
// tick's drain as the engine once took it (JSON written, parsed, read back)
// beside the records it takes in process now.
#include <benchmark/benchmark.h>

#include "common/json.hpp"
#include "tracker/sample_json.hpp"
#include "tracker/tracker.hpp"

namespace {

using kelvora::tracker::Sample;

Sample typical_sample(uint64_t n) {
  Sample s;
  s.ts = 1'700'000'000'000 + n * 1000;
  if (n % 2 == 0) {
    s.appId = "com.google.Chrome";
    s.appName = "Google Chrome";
    s.domain = "docs.google.com";
    s.section = "document";
  } else {
    s.appId = "com.microsoft.VSCode";
    s.appName = "Visual Studio Code";
  }
  s.idleSec = 0.25 + static_cast<double>(n % 300) * 1.013;
  return s;
}

void bm_drain_full_buffer(benchmark::State& state) {
  kelvora::tracker::Tracker tracker;
  size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (uint64_t n = 0; n < kelvora::tracker::MAX_BUFFERED_SAMPLES; ++n)
      kelvora::tracker::append_sample(*tracker.buffer, typical_sample(n));
    state.ResumeTiming();
    const std::string json = kelvora::tracker::drain_samples(tracker);
    bytes = json.size();
    benchmark::DoNotOptimize(json.data());
  }
  state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(bm_drain_full_buffer)->Unit(benchmark::kMicrosecond);

// One page tick's drain: the one sample taken since the last.
void bm_drain_one_sample(benchmark::State& state) {
  kelvora::tracker::Tracker tracker;
  for (auto _ : state) {
    kelvora::tracker::append_sample(*tracker.buffer, typical_sample(0));
    benchmark::DoNotOptimize(kelvora::tracker::drain_samples(tracker));
  }
}
BENCHMARK(bm_drain_one_sample);

// One tick's sample through the JSON form and back, as the engine read it.
void bm_one_sample_through_json(benchmark::State& state) {
  kelvora::tracker::Tracker tracker;
  for (auto _ : state) {
    kelvora::tracker::append_sample(*tracker.buffer, typical_sample(0));
    const kelvora::Json answer =
        kelvora::Json::parse(kelvora::tracker::drain_samples(tracker), nullptr, false);
    benchmark::DoNotOptimize(kelvora::tracker::read_samples(answer));
  }
}
BENCHMARK(bm_one_sample_through_json);

// The same sample as the engine takes it in process.
void bm_one_sample_as_record(benchmark::State& state) {
  kelvora::tracker::Tracker tracker;
  for (auto _ : state) {
    kelvora::tracker::append_sample(*tracker.buffer, typical_sample(0));
    benchmark::DoNotOptimize(kelvora::tracker::take_sample_records(*tracker.buffer));
  }
}
BENCHMARK(bm_one_sample_as_record);

}  // namespace
