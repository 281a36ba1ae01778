// start_tracking and stop_tracking with real sampler threads on scripted
// platforms; checkpoints hold a thread where a test needs it.
#include "tracker/tracking_commands.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "common/json.hpp"
#include "fake_sources.hpp"

namespace kelvora::tracker {
namespace {

using namespace std::chrono_literals;
using testing::Checkpoint;
using testing::FakePlatform;

// True once `platform` is no longer held by anyone: its sampler thread ended.
bool ended(const std::weak_ptr<FakePlatform>& platform) {
  for (int i = 0; i < 10'000 && !platform.expired(); ++i) std::this_thread::sleep_for(1ms);
  return platform.expired();
}

// Hands out platforms whose pauses wait at a checkpoint of their own.
struct Factory {
  std::vector<std::weak_ptr<FakePlatform>> made;
  std::vector<std::shared_ptr<Checkpoint>> pauses;
  std::vector<std::shared_ptr<Checkpoint>> ticks;  // passed at the start of each tick
  bool hold_ticks = false;

  SourcesFactory get() {
    return [this]() -> std::optional<SamplerSources> {
      auto platform = std::make_shared<FakePlatform>();
      auto pause = std::make_shared<Checkpoint>();
      auto tick = std::make_shared<Checkpoint>();
      platform->clock.after_sleep = [pause](int) { pause->pass(); };
      if (hold_ticks) platform->front_window.on_tick = [tick](int) { tick->pass(); };
      made.push_back(platform);
      pauses.push_back(pause);
      ticks.push_back(tick);
      return FakePlatform::sources_of(platform);
    };
  }
};

size_t drained_count(Tracker& tracker) { return Json::parse(drain_samples(tracker)).size(); }

TEST(TrackingCommands, StartTwiceMakesOneThread) {
  Tracker tracker;
  Factory factory;
  EXPECT_EQ(start_tracking(tracker, factory.get()), StartOutcome::started);
  EXPECT_EQ(start_tracking(tracker, factory.get()), StartOutcome::already_running);
  EXPECT_EQ(factory.made.size(), 1u);
  ASSERT_TRUE(factory.pauses[0]->wait_for_arrivals(1));
  EXPECT_EQ(drained_count(tracker), 1u);

  factory.pauses[0]->release();  // second tick
  ASSERT_TRUE(factory.pauses[0]->wait_for_arrivals(2));
  stop_tracking(tracker);
  factory.pauses[0]->release();
  EXPECT_TRUE(ended(factory.made[0]));
  EXPECT_EQ(drained_count(tracker), 0u);  // the stop discarded the second tick's sample
}

TEST(TrackingCommands, StopDuringATickStillAppendsThatTick) {
  Tracker tracker;
  Factory factory;
  factory.hold_ticks = true;
  append_sample(*tracker.buffer, Sample{});  // kept by the start, discarded by the stop
  start_tracking(tracker, factory.get());
  ASSERT_TRUE(factory.ticks[0]->wait_for_arrivals(1));  // inside tick 1
  stop_tracking(tracker);
  EXPECT_EQ(drained_count(tracker), 0u);
  factory.ticks[0]->release();
  ASSERT_TRUE(factory.pauses[0]->wait_for_arrivals(1));  // the pause after that tick
  factory.pauses[0]->release();
  EXPECT_TRUE(ended(factory.made[0]));
  const Json drained = Json::parse(drain_samples(tracker));
  ASSERT_EQ(drained.size(), 1u);
  EXPECT_EQ(drained[0]["appId"], "com.example.Editor");
}

TEST(TrackingCommands, RestartWhileTheOldThreadEndsLeavesOneSampler) {
  Tracker tracker;
  Factory factory;
  start_tracking(tracker, factory.get());
  ASSERT_TRUE(factory.pauses[0]->wait_for_arrivals(1));  // old thread in its pause
  stop_tracking(tracker);
  EXPECT_EQ(start_tracking(tracker, factory.get()), StartOutcome::started);
  ASSERT_TRUE(factory.pauses[1]->wait_for_arrivals(1));  // new thread ticked once

  factory.pauses[0]->release();  // the old thread sees tracking on, but not as its own
  EXPECT_TRUE(ended(factory.made[0]));
  EXPECT_FALSE(factory.made[1].expired());
  EXPECT_TRUE(tracker.running->load());
  EXPECT_EQ(drained_count(tracker), 1u);  // the new thread's first sample only

  stop_tracking(tracker);
  factory.pauses[1]->release();
  EXPECT_TRUE(ended(factory.made[1]));
}

TEST(TrackingCommands, NoSourcesMeanTrackingStaysOff) {
  Tracker tracker;
  EXPECT_EQ(start_tracking(tracker, [] { return std::optional<SamplerSources>(); }),
            StartOutcome::failed);
  EXPECT_FALSE(tracker.running->load());
  EXPECT_EQ(start_tracking(tracker, SourcesFactory()), StartOutcome::failed);
  auto partial = std::make_shared<FakePlatform>();
  EXPECT_EQ(start_tracking(tracker,
                           [&] {
                             SamplerSources sources = FakePlatform::sources_of(partial);
                             sources.idle.reset();
                             return std::optional<SamplerSources>(sources);
                           }),
            StartOutcome::failed);
  EXPECT_FALSE(tracker.running->load());

  Factory factory;  // a later start works
  EXPECT_EQ(start_tracking(tracker, factory.get()), StartOutcome::started);
  ASSERT_TRUE(factory.pauses[0]->wait_for_arrivals(1));
  stop_tracking(tracker);
  factory.pauses[0]->release();
  EXPECT_TRUE(ended(factory.made[0]));
}

TEST(TrackingCommands, ThreadOutlivesTheTracker) {
  Factory factory;
  {
    Tracker tracker;
    start_tracking(tracker, factory.get());
    ASSERT_TRUE(factory.pauses[0]->wait_for_arrivals(1));
    stop_tracking(tracker);
  }
  factory.pauses[0]->release();  // the ending thread touches only what it shares
  EXPECT_TRUE(ended(factory.made[0]));
}

}  // namespace
}  // namespace kelvora::tracker
