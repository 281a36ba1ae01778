// The sampling loop on the sampler's own thread, driven by a scripted
// platform whose sleeps only move its clocks.
#include "tracker/sampler.hpp"

#include <gtest/gtest.h>

#include "fake_sources.hpp"
#include "tracker/tracker.hpp"

namespace kelvora::tracker {
namespace {

using namespace std::chrono_literals;
using testing::FakePlatform;
using testing::script_failure;
using testing::script_output;

struct SamplerFixture : ::testing::Test {
  Tracker tracker;
  FakePlatform platform;

  SamplerShares shares() {
    return {tracker.running, tracker.buffer, tracker.generation, tracker.generation->load()};
  }
  // Runs the loop on this thread; tracking is switched off during pause `ticks`.
  std::deque<Sample> run_ticks(int ticks) {
    tracker.running->store(true);
    platform.clock.after_sleep = [&, ticks](int sleeps) {
      if (sleeps == ticks) tracker.running->store(false);
    };
    run_sampler(shares(), platform.sources());
    return tracker.buffer->take_all();
  }
  void browser_in_front(const char* identifier = "com.google.Chrome") {
    platform.front_window.front = [identifier](int) {
      return ForegroundApp{identifier, "Browser", {}};
    };
  }
};

TEST(EpochMillis, Table) {
  struct Case {
    WallTime now;
    uint64_t millis;
  };
  const Case cases[] = {
      {{1'700'000'000, 123'999'999}, 1'700'000'000'123},
      {{0, 0}, 0},
      {{0, 999'999}, 0},
      {{0, 1'000'000}, 1},
      {{-1, 999'000'000}, 0},  // before 1970
      {{-1'000'000, 0}, 0},
      {{INT64_MAX, 0}, UINT64_MAX},  // no wrap-around
  };
  for (const Case& c : cases) EXPECT_EQ(epoch_millis(c.now), c.millis) << c.now.seconds;
}

TEST_F(SamplerFixture, EachTickAppendsOneSampleThenPausesOneSecond) {
  platform.idle.set(3.25);
  const std::deque<Sample> samples = run_ticks(3);
  ASSERT_EQ(samples.size(), 3u);
  for (const Sample& s : samples) {
    EXPECT_EQ(s.appId, "com.example.Editor");
    EXPECT_EQ(s.appName, "Editor");
    EXPECT_FALSE(s.domain);
    EXPECT_FALSE(s.section);
    EXPECT_FALSE(s.title);
    EXPECT_EQ(s.idleSec, 3.25);
  }
  EXPECT_EQ(samples[0].ts, 1'700'000'000'250u);
  EXPECT_EQ(samples[1].ts - samples[0].ts, 1000u);
  EXPECT_EQ(platform.clock.sleeps(), (std::vector<std::chrono::nanoseconds>{1s, 1s, 1s}));
  EXPECT_EQ(platform.log.calls(), (std::vector<std::string>{"front", "wall", "idle", "sleep",  //
                                                            "front", "wall", "idle", "sleep",  //
                                                            "front", "wall", "idle", "sleep"}));
}

TEST_F(SamplerFixture, IdentifierAndNameKeptAsReported) {
  platform.front_window.front = [](int tick) {
    if (tick == 1) return ForegroundApp{std::nullopt, std::nullopt, std::nullopt};
    return ForegroundApp{"Com.Example.MIXED", std::nullopt, 77};
  };
  const std::deque<Sample> samples = run_ticks(2);
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples[0].appId, "");
  EXPECT_EQ(samples[0].appName, "");
  EXPECT_EQ(samples[1].appId, "Com.Example.MIXED");
  EXPECT_TRUE(platform.scripts.runs().empty());
}

TEST_F(SamplerFixture, NothingInFrontTakesNoSampleButStillPauses) {
  platform.front_window.front = [](int tick) -> std::optional<ForegroundApp> {
    if (tick <= 10) return std::nullopt;
    return ForegroundApp{"com.example.Editor", "Editor", {}};
  };
  const std::deque<Sample> samples = run_ticks(12);
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples[0].ts, 1'700'000'010'250u);  // the first tick that found an application
  EXPECT_EQ(platform.clock.sleeps().size(), 12u);
  // Nothing else is asked on an empty tick.
  const std::vector<std::string> calls = platform.log.calls();
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 2),
            (std::vector<std::string>{"front", "sleep"}));
}

TEST_F(SamplerFixture, NotRunningAtTheStartMeansNoTick) {
  run_sampler(shares(), platform.sources());  // running is false
  EXPECT_EQ(platform.log.ticks(), 0);
  EXPECT_TRUE(platform.clock.sleeps().empty());
  EXPECT_EQ(tracker.buffer->size(), 0u);
}

TEST_F(SamplerFixture, ANewerGenerationEndsTheLoopAtItsNextLook) {
  tracker.running->store(true);
  const SamplerShares own = shares();
  platform.clock.after_sleep = [&](int sleeps) {
    tracker.generation->fetch_add(1);
    if (sleeps == 5) tracker.running->store(false);  // backstop should the loop carry on
  };
  run_sampler(own, platform.sources());
  EXPECT_EQ(platform.log.ticks(), 1);
  EXPECT_TRUE(tracker.running->load());  // the newer thread's tracking stays on
}

TEST_F(SamplerFixture, InterruptedPauseSleepsTheRemainder) {
  int calls = 0;
  platform.clock.sleep = [&](std::chrono::nanoseconds duration) -> std::chrono::nanoseconds {
    ++calls;
    if (calls == 1) return 400ms;  // a signal 600 ms in
    if (calls == 2) return duration - 1ms;
    return 0ns;
  };
  run_ticks(3);  // three sleep calls make up the first pause
  EXPECT_EQ(platform.clock.sleeps(), (std::vector<std::chrono::nanoseconds>{1s, 400ms, 399ms}));
  EXPECT_EQ(platform.log.ticks(), 1);
}

TEST_F(SamplerFixture, ASleepClaimingMoreTimeLeftCountsAsDone) {
  platform.clock.sleep = [](std::chrono::nanoseconds duration) { return duration + 1s; };
  run_ticks(1);
  EXPECT_EQ(platform.clock.sleeps().size(), 1u);
}

TEST_F(SamplerFixture, WallClockBefore1970GivesZero) {
  platform.clock.set_wall({-86'400, 500'000'000});
  const std::deque<Sample> samples = run_ticks(1);
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_EQ(samples[0].ts, 0u);
}

TEST_F(SamplerFixture, BrowserScriptsRunEveryOtherTickAndResultsAreReused) {
  browser_in_front();
  int run = 0;
  platform.scripts.script = [&](const std::string&) {
    return script_output("https://site" + std::to_string(++run) + ".example/Page\n");
  };
  const std::deque<Sample> samples = run_ticks(10);
  EXPECT_EQ(platform.scripts.run_ticks(), (std::vector<int>{1, 3, 5, 7, 9}));
  ASSERT_EQ(samples.size(), 10u);
  for (size_t i = 0; i < samples.size(); ++i) {
    const std::string expected = "site" + std::to_string(i / 2 + 1) + ".example";
    EXPECT_EQ(samples[i].domain, expected) << i;
    EXPECT_EQ(samples[i].section, "page") << i;
  }
  // ts is read after the probe: a tick with a script run is later by its duration.
  EXPECT_EQ(samples[0].ts, 1'700'000'000'280u);
  const std::vector<std::string> calls = platform.log.calls();
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 5),
            (std::vector<std::string>{"front", "script", "wall", "idle", "sleep"}));
}

TEST_F(SamplerFixture, RefusedBrowserIsAskedAgainAfter600Seconds) {
  browser_in_front();
  platform.scripts.script = [](const std::string&) {
    return script_failure("execution error: Not authorized to send Apple events (-1743)");
  };
  const std::deque<Sample> samples = run_ticks(605);
  EXPECT_EQ(platform.scripts.run_ticks(), (std::vector<int>{1, 601}));  // refused again at 601
  ASSERT_EQ(samples.size(), 605u);
  for (const Sample& s : samples) ASSERT_FALSE(s.domain);
}

TEST_F(SamplerFixture, FailuresWithoutRefusalRetryEveryOtherTick) {
  browser_in_front("com.apple.Safari");
  platform.scripts.script = [](const std::string&) { return script_failure("syntax error"); };
  const std::deque<Sample> samples = run_ticks(6);
  EXPECT_EQ(platform.scripts.run_ticks(), (std::vector<int>{1, 3, 5}));
  for (const Sample& s : samples) EXPECT_FALSE(s.domain);
}

TEST_F(SamplerFixture, ScriptRunnerMissingRetriesEveryTick) {
  browser_in_front();  // the fake's script runner reports not-started
  const std::deque<Sample> samples = run_ticks(3);
  EXPECT_EQ(platform.scripts.run_ticks(), (std::vector<int>{1, 2, 3}));
  for (const Sample& s : samples) EXPECT_FALSE(s.domain);
}

TEST_F(SamplerFixture, FirefoxIsNeverAsked) {
  browser_in_front("org.mozilla.firefox");
  const std::deque<Sample> samples = run_ticks(3);
  EXPECT_TRUE(platform.scripts.runs().empty());
  ASSERT_EQ(samples.size(), 3u);
  EXPECT_EQ(samples[0].appId, "org.mozilla.firefox");
}

}  // namespace
}  // namespace kelvora::tracker
