// The capped buffer, drain_samples and the buffer side of stop_tracking;
// the engine's drain in process and the buffer's arrival listener.
#include "tracker/tracker.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

// The records the engine takes in process are what drain_samples' JSON
// reads back as: texts repaired, a ts past the signed range skipped, an
// idle time that is no number unknown.
TEST(Tracker, RecordsAreWhatTheJsonFormReadsBack) {
  constexpr auto NO_NUMBER = std::numeric_limits<double>::infinity();
  Tracker tracker;
  Sample odd = numbered(7);
  odd.appId = "bad\xff";
  odd.appName = "caf\xc3";
  odd.domain =
      "ex\x80"
      "ample.com";
  odd.section = "";
  odd.idleSec = NO_NUMBER;
  Sample huge = numbered(std::numeric_limits<uint64_t>::max());
  Sample plain = numbered(8);
  plain.title = "Notes";
  plain.idleSec = 2.5;
  for (const Sample& s : {odd, huge, plain}) append_sample(*tracker.buffer, s);
  const std::string json = samples_to_json({odd, huge, plain});

  const ReadSamples records = take_sample_records(*tracker.buffer);
  const std::optional<ReadSamples> read = read_samples(Json::parse(json));
  ASSERT_TRUE(read);
  EXPECT_EQ(tracker.buffer->size(), 0u);
  EXPECT_EQ(records.skipped, 1u);
  ASSERT_EQ(records.samples.size(), 2u);
  ASSERT_EQ(read->samples.size(), 2u);
  EXPECT_EQ(records.samples[0].appId, "bad\uFFFD");
  EXPECT_EQ(records.samples[0].appName, "caf\uFFFD");
  EXPECT_EQ(records.samples[0].domain, "ex\uFFFDample.com");
  EXPECT_TRUE(std::isnan(records.samples[0].idleSec));
  EXPECT_TRUE(std::isnan(read->samples[0].idleSec));
  std::vector<Sample> as_records = records.samples;
  std::vector<Sample> as_json = read->samples;
  as_records[0].idleSec = as_json[0].idleSec = 0;  // NOT_A_NUMBER is never equal to itself
  EXPECT_EQ(as_records, as_json);
}

TEST(Tracker, TheArrivalListenerHearsEachAppendUntilCleared) {
  SampleBuffer buffer;
  int heard = 0;
  buffer.set_arrival_listener([&] {
    EXPECT_EQ(buffer.size(), static_cast<size_t>(heard) + 1) << "called after the sample is in";
    ++heard;
  });
  append_sample(buffer, numbered(1));
  append_sample(buffer, numbered(2));
  EXPECT_EQ(heard, 2);
  buffer.set_arrival_listener(nullptr);
  append_sample(buffer, numbered(3));
  EXPECT_EQ(heard, 2);
  EXPECT_EQ(buffer.size(), 3u);
}

}  // namespace
}  // namespace kelvora::tracker
