#include "tracker/sampler.hpp"

#include <limits>
#include <utility>

#include "common/timings.hpp"
#include "tracker/tab_probe.hpp"
#include "tracker/tracker.hpp"

namespace kelvora::tracker {
namespace {

// One tick's sample, or none when nothing is in front.
std::optional<Sample> take_sample(const SamplerShares& shares, const SamplerSources& sources,
                                  ProbeState& probe) {
  std::optional<ForegroundApp> front = sources.front_window->frontmost_app();
  if (shares.notice) shares.notice->set(sources.front_window->missing());
  if (!front) return std::nullopt;
  const std::optional<TabAddress> address = probe_tab_address(
      *front, probe.denied_until, probe.last_probe, *sources.tab_address, *sources.clock);
  Sample sample;
  sample.appId = std::move(front->identifier).value_or("");
  sample.appName = std::move(front->name).value_or("");
  sample.ts = epoch_millis(sources.clock->wall_now());
  sample.idleSec = sources.idle->idle_seconds();
  if (address) {
    sample.domain = address->domain;
    sample.section = address->section;
  }
  return sample;
}

}  // namespace

bool SamplerShares::keep_going() const {
  return running->load() && generation->load() == own_generation;
}

uint64_t epoch_millis(WallTime now) {
  if (now.seconds < 0) return 0;
  constexpr uint64_t MAX = std::numeric_limits<uint64_t>::max();
  const auto seconds = static_cast<uint64_t>(now.seconds);
  const uint64_t millis_of_second =
      now.nanoseconds > 0 ? static_cast<uint64_t>(now.nanoseconds) / 1'000'000 : 0;
  if (seconds > (MAX - millis_of_second) / 1000) return MAX;  // far beyond any real clock
  return seconds * 1000 + millis_of_second;
}

void sleep_fully(SamplerClock& clock, std::chrono::nanoseconds duration) {
  while (duration > std::chrono::nanoseconds::zero()) {
    const std::chrono::nanoseconds left = clock.sleep_for(duration);
    // A clock that reports more time left than it was given would loop
    // for ever; count it as a full sleep.
    duration = left < duration ? left : std::chrono::nanoseconds::zero();
  }
}

// GCC 12 at -O2 warns that the probe's optional address "may be used
// uninitialized" in ProbeState's inlined destructor: a known false positive
// of GCC 12 for a std::optional holding a std::string, silenced here only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
void run_sampler(const SamplerShares& shares, const SamplerSources& sources) {
  if (!shares.keep_going()) return;
  ProbeState probe;
  do {
    if (std::optional<Sample> sample = take_sample(shares, sources, probe)) {
      append_sample(*shares.buffer, std::move(*sample));
    }
    sleep_fully(*sources.clock, common::SAMPLER_TICK_SLEEP);
  } while (shares.keep_going());
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace kelvora::tracker
