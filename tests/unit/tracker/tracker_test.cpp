// The capped buffer, drain_samples and the buffer side of stop_tracking.
#include "tracker/tracker.hpp"

#include <gtest/gtest.h>

#include "common/json.hpp"
#include "tracker/tracking_commands.hpp"

namespace kelvora::tracker {
namespace {

Sample numbered(uint64_t n) {
  Sample s;
  s.ts = n;
  s.appId = "app";
  return s;
}

TEST(Tracker, StartsEmptyAndOff) {
  Tracker tracker;
  EXPECT_FALSE(tracker.running->load());
  EXPECT_EQ(drain_samples(tracker), "[]");
}

TEST(Tracker, DrainMovesEverythingOutOldestFirst) {
  Tracker tracker;
  for (uint64_t n = 1; n <= 3; ++n) append_sample(*tracker.buffer, numbered(n));
  const Json first = Json::parse(drain_samples(tracker));
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0]["ts"], 1u);
  EXPECT_EQ(first[2]["ts"], 3u);
  EXPECT_EQ(drain_samples(tracker), "[]");  // a second drain with no tick between
  append_sample(*tracker.buffer, numbered(4));
  EXPECT_EQ(Json::parse(drain_samples(tracker))[0]["ts"], 4u);
}

TEST(Tracker, BufferKeepsTheNewest3600) {
  Tracker tracker;
  for (uint64_t n = 1; n <= MAX_BUFFERED_SAMPLES + 1; ++n)
    append_sample(*tracker.buffer, numbered(n));
  EXPECT_EQ(tracker.buffer->size(), MAX_BUFFERED_SAMPLES);
  const std::deque<Sample> held = tracker.buffer->take_all();
  EXPECT_EQ(held.front().ts, 2u);  // the first appended is gone
  EXPECT_EQ(held.back().ts, MAX_BUFFERED_SAMPLES + 1);
  for (size_t i = 1; i < held.size(); ++i) ASSERT_EQ(held[i].ts, held[i - 1].ts + 1);
}

TEST(Tracker, StopWhileOffEmptiesTheBuffer) {
  Tracker tracker;
  append_sample(*tracker.buffer, numbered(1));
  stop_tracking(tracker);
  EXPECT_FALSE(tracker.running->load());
  EXPECT_EQ(drain_samples(tracker), "[]");
}

TEST(Tracker, BufferOutlivesTheTracker) {
  std::shared_ptr<SampleBuffer> kept;
  {
    Tracker tracker;
    kept = tracker.buffer;
  }
  append_sample(*kept, numbered(1));  // what a still-ending thread may do
  EXPECT_EQ(kept->size(), 1u);
}

}  // namespace
}  // namespace kelvora::tracker
