// mergeSample on a timeline of 5,000 segments: each call copies the list.
#include <benchmark/benchmark.h>

#include <vector>

#include "session/timeline.hpp"

namespace {

using kelvora::session::ActivityState;
using kelvora::session::ClassifiedPoint;
using kelvora::session::Segment;

constexpr int SEGMENTS = 5000;

// Alternating work and distract segments of one second each.
std::vector<Segment> long_timeline() {
  std::vector<Segment> timeline;
  int64_t ts = 1'700'000'000'000;
  for (int i = 0; i < SEGMENTS; ++i, ts += 1000)
    timeline.push_back({ts, ts + 1000, i % 2 ? ActivityState::distract : ActivityState::work});
  return timeline;
}

// range(0): 0 = extend the last segment, 1 = change of state, 2 = dropped point.
void bm_merge_sample5000(benchmark::State& state) {
  const std::vector<Segment> timeline = long_timeline();
  const Segment& last = timeline.back();
  const ClassifiedPoint points[] = {{last.endTs + 1000, last.state},
                                    {last.endTs + 1000, ActivityState::work},
                                    {last.endTs, ActivityState::idle}};
  const ClassifiedPoint point = points[state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(kelvora::session::mergeSample(timeline, point));
  state.SetBytesProcessed(state.iterations() * SEGMENTS * static_cast<int64_t>(sizeof(Segment)));
}
BENCHMARK(bm_merge_sample5000)->ArgName("rule")->Arg(0)->Arg(1)->Arg(2);

}  // namespace
