#pragma once
// The sampler's shared state: one per process, created by start-up before the
// window and kept in the shell's state registry until the process ends.
//
// Each member is a separately shared object. A sampler thread holds its own
// references to all three, so a thread that is still ending after the
// Tracker's owner is gone only touches valid objects.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tracker/front_app_notice.hpp"
#include "tracker/sample_buffer.hpp"
#include "tracker/sample_json.hpp"

namespace kelvora::tracker {

struct Tracker {
  // True from a start_tracking that found it false until the next
  // stop_tracking. Changed only by atomic exchange.
  std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<SampleBuffer> buffer = std::make_shared<SampleBuffer>();
  // Counts the sampler threads ever started. A thread keeps going only while
  // the count is still its own, so an old thread that is still ending when a
  // new start comes stops at its next look instead of sampling alongside.
  std::shared_ptr<std::atomic<uint64_t>> generation = std::make_shared<std::atomic<uint64_t>>(0);
  // What the running sampler's front-window source lacks (none: nothing).
  std::shared_ptr<FrontAppNotice> notice = std::make_shared<FrontAppNotice>();
};

// The capped append the sampler thread uses (see SampleBuffer::append).
void append_sample(SampleBuffer& buffer, Sample sample);

// The drain_samples command: moves every buffered sample out under the lock,
// releases it, and only then writes the JSON array (oldest first; "[]" when
// nothing is buffered). Samples appended meanwhile stay for the next call.
// Safe from any thread; the core calls it on the engine thread.
std::string drain_samples(Tracker& tracker);

// The engine's drain in process: moves every buffered sample out as
// drain_samples does and hands them over as records, each as its JSON form
// would read back (as_read_back), with no text written or parsed.
ReadSamples take_sample_records(SampleBuffer& buffer);

// The tracking_notice command: what the front-window source lacks while
// tracking is on, for the linked screen; none when nothing is missing.
std::optional<std::string> tracking_notice(const Tracker& tracker);

}  // namespace kelvora::tracker
