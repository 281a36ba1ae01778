// The engine thread on the real clock, against the local backend stand-in:
// start-up drawing, queued actions, and the tree read from other threads.
#include "session/engine_thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "fake_host.hpp"
#include "link/memory_store.hpp"
#include "samples.hpp"
#include "support/engine_parts.hpp"
#include "support/test_backend.hpp"
#include "tree_text.hpp"

namespace kelvora::session {
namespace {

using kelvora::testing::DevbackendProcess;
using kelvora::testing::eventually;
using kelvora::testing::FakeHost;
using namespace std::chrono_literals;

class EngineThreadTest : public ::testing::Test {
 public:
  void SetUp() override {
    process = DevbackendProcess::start();
    ASSERT_TRUE(process) << DevbackendProcess::last_error();
  }

  EngineParts parts() {
    return kelvora::testing::loopback_engine_parts(process->base_url(),
                                                   std::make_shared<link::MemoryStore>(), devices);
  }
  void start(EngineParts p) {
    engine = start_engine_thread(
        host,
        [this](const std::string& tree) {
          {
            std::lock_guard lock(mutex);
            drawn.push_back(tree);
          }
          drew.notify_all();
        },
        std::move(p));
  }
  // Waits (a few seconds at most) until a drawing's texts hold `text`.
  bool wait_for_drawing_with(const std::string& text, std::chrono::milliseconds limit = 5s) {
    std::unique_lock lock(mutex);
    return drew.wait_for(lock, limit, [&] {
      for (const auto& tree : drawn)
        if (kelvora::testing::tree_text(Json::parse(tree)).find(text) != std::string::npos)
          return true;
      return false;
    });
  }
  int pairing_starts() const {
    const Json log =
        process->dev("GET", "/dev/v1/requests?path_prefix=/functions/v1/pair_device").json();
    return log.value("count", -1);
  }
  std::unique_ptr<DevbackendProcess> process;
  std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
  std::shared_ptr<link::MemoryStore> devices = std::make_shared<link::MemoryStore>();
  std::mutex mutex;
  std::condition_variable drew;
  std::vector<std::string> drawn;
  std::unique_ptr<Engine> engine;
};

TEST_F(EngineThreadTest, DrawsThePairingScreenWithACodeRightAfterStart) {
  start(parts());
  ASSERT_TRUE(wait_for_drawing_with("Code expires in", 3s));
  const std::string tree = engine->current_tree();
  const Json parsed = Json::parse(tree, nullptr, false);
  ASSERT_TRUE(parsed.is_array()) << tree;
  const std::string texts = kelvora::testing::tree_text(parsed);
  EXPECT_NE(texts.find("Link this computer"), std::string::npos);
  EXPECT_EQ(texts.find("..."), std::string::npos) << "a code, not the placeholder";
  EXPECT_NE(tree.find("\"qr\""), std::string::npos) << "the QR grid travels in the tree";
  EXPECT_EQ(host->calls().front(), "device_info");
}

TEST_F(EngineThreadTest, PostedActionsRunInOrderAndUnknownOnesAreIgnored) {
  start(parts());
  ASSERT_TRUE(wait_for_drawing_with("Code expires in", 3s));
  ASSERT_TRUE(eventually([&] { return pairing_starts() >= 1; }));
  const int before = pairing_starts();
  engine->post_action("dance");
  engine->post_action("new-code");
  engine->post_action("toggle-autostart");
  EXPECT_TRUE(eventually([&] { return host->autostart(); })) << "toggled while unknown: enabled";
  // In order: by the time the toggle ran, the new code had been asked for.
  EXPECT_GE(pairing_starts(), before + 1);
  EXPECT_EQ(host->count("enable"), 1);
}

TEST_F(EngineThreadTest, TheTreeCanBeReadFromOtherThreadsWhileTheEngineDraws) {
  start(parts());
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i)
    readers.emplace_back([&] {
      while (!done) {
        const std::string tree = engine->current_tree();
        if (!tree.empty() && !Json::parse(tree, nullptr, false).is_array()) ++bad;
      }
    });
  for (int i = 0; i < 5; ++i) engine->post_action("new-code");
  engine->set_visible(false);
  engine->set_visible(true);
  EXPECT_TRUE(eventually([&] { return pairing_starts() >= 6; }));
  done = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(bad, 0);
}

TEST_F(EngineThreadTest, WithoutDeviceInfoTheUnsupportedTextIsDrawnAndNoCodeAskedFor) {
  host->fail("device_info");
  start(parts());
  ASSERT_TRUE(
      wait_for_drawing_with("Could not get a code. Check the connection and try again.", 3s));
  EXPECT_EQ(pairing_starts(), 0);
}

TEST_F(EngineThreadTest, ARefusedBackendConfigurationStopsTheEngineBeforeAnyDrawing) {
  EngineParts p = parts();
  p.make_backend = [](std::shared_ptr<common::Clock>,
                      std::function<bool()>) -> link::BackendClient::Created {
    return common::failure("The backend publishable key is empty");
  };
  ::testing::internal::CaptureStderr();
  start(std::move(p));
  engine->post_action("new-code");
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(engine->current_tree(), "");
  EXPECT_TRUE(host->calls().empty());
  engine.reset();  // joins cleanly
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("The backend publishable key is empty"),
            std::string::npos)
      << "the log says why";
}

// On a clock that stands still unless the test moves it, the engine ticks
// once after its start-up and then only when the test advances the clock:
// every drawing without an advance came from the start-up, an action or a show.
class EngineOnAStillClockTest : public EngineThreadTest {
 public:
  EngineParts still_parts(bool visible) {
    EngineParts p =
        kelvora::testing::loopback_engine_parts(process->base_url(), auth, devices, visible);
    p.clock = clock;
    return p;
  }
  size_t drawings() {
    std::lock_guard lock(mutex);
    return drawn.size();
  }
  std::vector<std::string> drawn_texts() {
    std::lock_guard lock(mutex);
    std::vector<std::string> texts;
    for (const auto& tree : drawn) texts.push_back(kelvora::testing::tree_text(Json::parse(tree)));
    return texts;
  }
  int requests_to(const std::string& path) const {
    return process->dev("GET", "/dev/v1/requests?path_prefix=" + path).json().value("count", -1);
  }
  // Moves the clock on five seconds (a poll's interval) at a time until
  // `path` has seen `requests` requests. A tick may start just before or
  // after an advance; an advance more is no matter while nothing is drawn.
  bool ticks_until(const std::string& path, int requests) {
    for (int i = 0; i < 10; ++i) {
      clock->advance(5000);
      if (eventually([&] { return requests_to(path) >= requests; }, 1500ms)) return true;
    }
    return false;
  }
  std::shared_ptr<common::FakeClock> clock =
      std::make_shared<common::FakeClock>(common::SystemClock().now_ms());
  std::shared_ptr<link::MemoryStore> auth = std::make_shared<link::MemoryStore>();
};

TEST_F(EngineOnAStillClockTest, HiddenTicksDrawNothingAndAShowDrawsTheCurrentScreenAtOnce) {
  start(still_parts(/*visible=*/false));
  Json pending;
  ASSERT_TRUE(eventually([&] {
    pending = process->dev("GET", "/dev/v1/pairing").json();
    return pending.is_array() && !pending.empty();
  }));
  // Linked while hidden: the phone approves the code, the next tick links.
  ASSERT_EQ(process
                ->dev("POST", "/dev/v1/approve",
                      Json{{"code", pending[0]["code"]}, {"email", "ana@example.com"}})
                .status,
            200);
  ASSERT_TRUE(ticks_until(kelvora::testing::POLL_PATH, 1));  // the linking tick polls the session
  ASSERT_TRUE(ticks_until(kelvora::testing::POLL_PATH, 2));  // and a later tick polls again
  EXPECT_EQ(host->count("enable"), 1);
  EXPECT_EQ(drawings(), 0u) << "drawn while hidden";

  engine->set_visible(true);
  ASSERT_TRUE(eventually([&] { return drawings() == 1; })) << "no drawing without a tick";
  const std::string shown = drawn_texts().front();
  EXPECT_NE(shown.find("Linked to ana@example.com"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Link this computer"), std::string::npos)
      << "the screen of before the hiding";
  EXPECT_EQ(engine->current_tree(), drawn.back());

  engine->set_visible(false);
  ASSERT_TRUE(ticks_until(kelvora::testing::POLL_PATH, 3));
  EXPECT_EQ(drawings(), 1u) << "drawn after the window was hidden again";
}

TEST_F(EngineOnAStillClockTest, TheCodeAndWhatEachActionChangedAreDrawnWithoutWaitingForATick) {
  start(still_parts(/*visible=*/true));
  // The start-up draws the code when it arrives, then once more with the
  // launch-at-login state; its first tick draws once.
  ASSERT_TRUE(eventually([&] { return drawings() == 3; }));
  EXPECT_NE(drawn_texts().front().find("Code expires in"), std::string::npos)
      << "the start-up's first drawing, before any tick, has the code";
  EXPECT_EQ(requests_to("/functions/v1/pair_device"), 2) << "one start, one tick's poll";

  // "New code" draws twice: that a code is asked for, then the code.
  const std::pair<std::string, size_t> actions[] = {
      {"new-code", 2}, {"toggle-autostart", 1}, {"turn-on-accessibility", 1}};
  for (const auto& [action, drawn] : actions) {
    SCOPED_TRACE(action);
    const size_t before = drawings();
    engine->post_action(action);
    EXPECT_TRUE(eventually([&, drawn = drawn] { return drawings() == before + drawn; }));
  }
  const std::vector<std::string> texts = drawn_texts();
  EXPECT_NE(texts[3].find("Asking for a new code..."), std::string::npos) << texts[3];
  EXPECT_NE(texts[4], texts[2]) << "the new code";
  EXPECT_EQ(texts[4].find("Asking for a new code..."), std::string::npos) << texts[4];
  EXPECT_EQ(requests_to("/functions/v1/pair_device"), 3);
  EXPECT_TRUE(host->autostart());
  EXPECT_EQ(host->count("turn_on_accessibility"), 1);
}

TEST_F(EngineOnAStillClockTest, AShowDuringASlowRequestNeverStartsFromTheScreenOfBeforeTheHiding) {
  start(still_parts(/*visible=*/true));
  ASSERT_TRUE(eventually([&] { return drawings() == 3; }));
  const std::string with_code = "Or scan it with your phone camera.";
  ASSERT_NE(drawn_texts().back().find(with_code), std::string::npos);

  engine->set_visible(false);
  EXPECT_EQ(engine->current_tree(), "") << "nothing kept from before the hiding";
  // The code expires while hidden, and the backend is slow to issue the next.
  ASSERT_EQ(process
                ->dev("POST", "/dev/v1/faults",
                      Json{{"path_prefix", "/functions/v1/pair_device"}, {"delay_ms", 3000}})
                .status,
            200);
  clock->advance(11 * 60 * 1000);
  ASSERT_TRUE(eventually([&] { return engine->current_tree() != ""; }, 2s))
      << "the screen without the expired code, kept while hidden";

  // Shown while the request runs: what a new window would start from holds
  // no expired code, and the new one is drawn once it came.
  engine->set_visible(true);
  const std::string kept = engine->current_tree();
  const std::string kept_text = kelvora::testing::tree_text(Json::parse(kept));
  EXPECT_EQ(kept_text.find(with_code), std::string::npos) << kept_text;
  EXPECT_NE(kept_text.find("Link this computer"), std::string::npos) << kept_text;
  ASSERT_TRUE(
      eventually([&] { return drawn_texts().back().find(with_code) != std::string::npos; }, 8s))
      << "the new code drawn after the slow answer";
}

// With the sampler's buffer, a sample brings the next tick once half a tick
// interval has passed (one wake-up a second for both threads); one sooner
// waits for that half; the engine's own timer waits out the grace for a
// late sample. Every tick on the pairing screen draws it.
TEST_F(EngineOnAStillClockTest, TheSamplersSamplesBringTheTicks) {
  auto samples = std::make_shared<tracker::SampleBuffer>();
  EngineParts p = still_parts(/*visible=*/true);
  p.samples = samples;
  start(std::move(p));
  ASSERT_TRUE(wait_for_drawing_with("Code expires in"));
  // The start-up's tick is over once nothing is drawn for a while.
  size_t at_start = drawings();
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(300ms);
    if (drawings() == at_start) break;
    at_start = drawings();
  }

  samples->append(kelvora::testing::work_sample(1));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(drawings(), at_start) << "a tick right after a tick";
  clock->advance(common::to_ms(common::TICK_INTERVAL) / 2);
  ASSERT_TRUE(eventually([&] { return drawings() > at_start; }, 2s)) << "the sample waits half";

  std::this_thread::sleep_for(300ms);
  const size_t paced = drawings();
  clock->advance(common::to_ms(common::TICK_INTERVAL));  // the timer alone waits the grace too
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(drawings(), paced) << "the timer ticked before the grace";
  samples->append(kelvora::testing::work_sample(2));
  EXPECT_TRUE(eventually([&] { return drawings() > paced; }, 2s)) << "the sample brings the tick";

  std::this_thread::sleep_for(300ms);
  const size_t late = drawings();
  clock->advance(common::to_ms(common::TICK_INTERVAL + common::SAMPLE_TICK_GRACE));
  EXPECT_TRUE(eventually([&] { return drawings() > late; }, 3s)) << "no sample: the timer ticks";
}

// The machine's clocks, with a wall clock that a test can set back.
class SteppedWallClock final : public common::Clock {
 public:
  int64_t now_ms() override { return system_.now_ms() + offset_ms_; }
  int64_t mono_ms() override { return system_.mono_ms(); }
  void sleep_ms(int64_t ms) override { system_.sleep_ms(ms); }
  void step_back(int64_t ms) { offset_ms_ -= ms; }

 private:
  common::SystemClock system_;
  std::atomic<int64_t> offset_ms_{0};
};

TEST_F(EngineThreadTest, TicksGoOnEverySecondWhenTheWallClockIsSetBack) {
  auto clock = std::make_shared<SteppedWallClock>();
  EngineParts p = parts();
  p.clock = clock;
  start(std::move(p));
  ASSERT_TRUE(wait_for_drawing_with("Code expires in", 3s));
  const auto drawings = [&] {
    std::lock_guard lock(mutex);
    return drawn.size();
  };
  // Set back while the thread waits for its next tick: just after a tick drew.
  const size_t first = drawings();
  ASSERT_TRUE(eventually([&] { return drawings() > first; }));
  std::this_thread::sleep_for(300ms);
  clock->step_back(600'000);  // ten minutes
  const size_t before = drawings();
  // Every tick draws the screen; a wait measured on the wall clock would
  // hold the next one for ten minutes.
  EXPECT_TRUE(eventually([&] { return drawings() >= before + 3; }, 10s)) << drawings() - before;
}

// A refresh ticker that runs refreshes a 100 s token at its first tick; one
// that follows a hidden window does not, until the window is shown.
TEST(EngineThreadVisibility, AHiddenStartKeepsTheRefreshTickerStoppedUntilTheWindowShows) {
  auto backend = kelvora::testing::TestBackend::start(nullptr, {.token_lifetime_s = 100});
  ASSERT_TRUE(backend) << kelvora::testing::TestBackend::last_error();
  ASSERT_FALSE(backend->link_computer("hidden@example.com").empty());
  backend->dev("DELETE", "/dev/v1/requests");
  auto host = std::make_shared<FakeHost>();
  EngineParts p = kelvora::testing::loopback_engine_parts(
      backend->process->base_url(), backend->auth_store, backend->device_store);
  p.start_visible = false;
  auto engine = start_engine_thread(host, nullptr, std::move(p));
  const auto refreshes = [&] { return backend->requests_to("/auth/v1/token"); };
  ASSERT_TRUE(eventually([&] { return backend->requests_to(kelvora::testing::POLL_PATH) > 0; }));
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(refreshes(), 0) << "the ticker ran while the window was hidden";
  engine->set_visible(true);
  EXPECT_TRUE(eventually([&] { return refreshes() == 1; }));
}

// A refresh that keeps failing retries for up to 30 s; a user action queued
// meanwhile runs within moments, not after the series.
TEST(EngineThreadActions, AQueuedActionDoesNotWaitForARetrySeries) {
  auto backend = kelvora::testing::TestBackend::start();
  ASSERT_TRUE(backend) << kelvora::testing::TestBackend::last_error();
  ASSERT_FALSE(backend->link_computer("waiting@example.com").empty());
  Json record = Json::parse(*backend->auth_store->get("kelvora-desktop-auth"));
  record["expires_at"] = common::SystemClock().now_ms() / 1000 - 1;  // only a refresh helps
  ASSERT_TRUE(backend->auth_store->set("kelvora-desktop-auth", record.dump()));
  backend->fail_next("/auth/v1/token", 503, 100'000);
  auto host = std::make_shared<FakeHost>();
  EngineParts p =
      kelvora::testing::loopback_engine_parts(backend->process->base_url(), backend->auth_store,
                                              backend->device_store, /*start_visible=*/false);
  auto engine = start_engine_thread(host, nullptr, std::move(p));
  // The start-up's refresh series is under way: retries keep coming.
  ASSERT_TRUE(eventually([&] { return backend->requests_to("/auth/v1/token") >= 3; }, 10s));
  const auto posted = std::chrono::steady_clock::now();
  engine->post_action("toggle-autostart");
  ASSERT_TRUE(eventually([&] { return host->count("enable") == 1; }, 20s));
  EXPECT_LT(std::chrono::steady_clock::now() - posted, 3s);
}

// The window process posting actions as fast as it can, for seconds: the
// recording's polls and pushes go on meanwhile, and once the burst ends
// only the few actions that were waiting still run.
TEST(EngineThreadActions, ABurstOfActionsNeitherStopsPollsAndPushesNorPilesUp) {
  auto backend = kelvora::testing::TestBackend::start();
  ASSERT_TRUE(backend) << kelvora::testing::TestBackend::last_error();
  ASSERT_FALSE(backend->link_computer("burst@example.com").empty());
  backend->start_session("burst@example.com");
  auto host = std::make_shared<FakeHost>();
  EngineParts p = kelvora::testing::loopback_engine_parts(
      backend->process->base_url(), backend->auth_store, backend->device_store,
      /*start_visible=*/false);
  auto engine = start_engine_thread(host, nullptr, std::move(p));
  ASSERT_TRUE(eventually([&] { return host->count("start_tracking") == 1; }, 10s));
  const auto toggles = [&] { return host->count("enable") + host->count("disable"); };

  std::atomic<bool> flooding{true};
  std::thread window([&] {
    while (flooding) engine->post_action("toggle-autostart");
  });
  std::thread sampler([&] {
    while (flooding) {
      host->add_samples({kelvora::testing::work_sample(common::SystemClock().now_ms())});
      std::this_thread::sleep_for(200ms);
    }
  });
  std::this_thread::sleep_for(1s);  // the burst is well under way
  const int polls = backend->requests_to(kelvora::testing::POLL_PATH);
  const int pushes = backend->requests_to(kelvora::testing::PUSH_PATH);
  const bool kept_on = eventually(
      [&] {
        return backend->requests_to(kelvora::testing::POLL_PATH) > polls &&
               backend->requests_to(kelvora::testing::PUSH_PATH) > pushes;
      },
      12s);
  flooding = false;
  window.join();
  sampler.join();
  EXPECT_TRUE(kept_on) << "no poll or no push during the burst";

  // What was queued when the burst ended runs out at once.
  const int at_end = toggles();
  std::this_thread::sleep_for(500ms);
  const int settled = toggles();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(toggles(), settled) << "actions still running long after the burst";
  EXPECT_LE(settled - at_end, 9);
}

}  // namespace
}  // namespace kelvora::session
