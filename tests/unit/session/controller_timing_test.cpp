// The controller's timing rules on a fake clock, with a scripted transport
// whose requests take fake time (the local backend answers in real time, which
// a fake clock cannot see).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

#include "common/iso_time.hpp"
#include "fake_host.hpp"
#include "kelvora/build_config.hpp"
#include "link/device_link.hpp"
#include "link/memory_store.hpp"
#include "samples.hpp"
#include "session/controller.hpp"
#include "tree_text.hpp"
#include "unit/link/fake_http.hpp"

namespace kelvora::session {
namespace {

using link::HttpRequest;
using link::testing::answer;
using link::testing::json_answer;
using Times = std::vector<int64_t>;

constexpr int64_t T0 = 1'800'000'000'000;
constexpr const char* DEVICE = "0b7c6d1e-0000-4000-8000-000000000001";

Json running_session(int64_t ends_at) {
  return {{"id", "5f0c6a52-0000-4000-8000-000000000001"},
          {"profile", "code"},
          {"started_at", common::format_iso_utc_ms(ends_at - 1'500'000)},
          {"ends_at", common::format_iso_utc_ms(ends_at)},
          {"ended_at", nullptr}};
}

class ControllerTimingTest : public ::testing::Test {
 protected:
  std::shared_ptr<common::FakeClock> clock_ = std::make_shared<common::FakeClock>(T0);
  std::shared_ptr<link::testing::FakeHttp> http_ =
      std::make_shared<link::testing::FakeHttp>(clock_);
  std::shared_ptr<link::MemoryStore> auth_store_ = std::make_shared<link::MemoryStore>();
  link::MemoryStore device_store_;
  std::unique_ptr<link::BackendClient> client_;
  kelvora::testing::FakeHost host_;
  Json last_tree_;
  std::unique_ptr<Controller> controller_;

  void SetUp() override {
    link::BackendSettings settings{"http://127.0.0.1:54321",
                                   std::string(build_config::SUPABASE_PUBLISHABLE_KEY),
                                   link::AddressPolicy::production, false};
    auto created = link::BackendClient::create(settings, http_, auth_store_, clock_);
    ASSERT_TRUE(created) << created.error().message;
    client_ = std::move(*created);
    controller_ = std::make_unique<Controller>(ControllerParts{
        host_, *client_, device_store_, *clock_, [this](const Json& tree) { last_tree_ = tree; }});
  }

  // Signed in (a session valid for a day) and linked.
  void linked() {
    const Json record = {
        {"access_token", "access"},   {"token_type", "bearer"},
        {"expires_in", 86'400},       {"expires_at", clock_->now_ms() / 1000 + 86'400},
        {"refresh_token", "refresh"}, {"user", {{"id", "user-1"}, {"email", "a@example.com"}}}};
    ASSERT_TRUE(auth_store_->set("kelvora-desktop-auth", record.dump()));
    link::writeDeviceId(device_store_, std::string(DEVICE));
  }
  // One loop step: a tick, then the one-second wait.
  void tick() {
    controller_->tick();
    clock_->advance(common::to_ms(common::TICK_INTERVAL));
  }
  void tick_until(int64_t t) {
    while (clock_->now_ms() <= t) tick();
  }
  Times times_of(const std::string& url_part, const std::string& action = "") {
    Times out;
    for (const auto& s : http_->sent_to(url_part)) {
      if (!action.empty() &&
          Json::parse(s.request.body.value_or("{}"), nullptr, false).value("action", "") != action)
        continue;
      out.push_back(s.at_ms);
    }
    return out;
  }
  static std::string action_of(const HttpRequest& request) {
    return Json::parse(request.body.value_or("{}"), nullptr, false).value("action", "");
  }
  // pair_device: "start" answers a code that expires `lifetime_ms` after now,
  // "poll" answers `poll_status`.
  void pairing_function(int64_t lifetime_ms, std::function<link::HttpResult()> poll) {
    http_->on("/functions/v1/pair_device", [this, lifetime_ms, poll](const HttpRequest& request) {
      if (action_of(request) == "poll") return poll();
      return json_answer(
          200, {{"code", "ABCD1234"},
                {"secret", "secret"},
                {"expires_at", common::format_iso_utc_ms(clock_->now_ms() + lifetime_ms)}});
    });
  }
  std::string screen() const { return kelvora::testing::tree_text(last_tree_); }
  // Every poll takes `poll_ms` and answers a session running for the next
  // hour from T0; every push is taken; the sampler has one sample to drain.
  void a_running_session_answered(int64_t poll_ms = 0) {
    http_->on("/rest/v1/rpc/desktop_poll", [this, poll_ms](const HttpRequest&) {
      clock_->advance(poll_ms);
      return json_answer(200, {{"server_now", common::format_iso_utc_ms(clock_->now_ms())},
                               {"session", running_session(T0 + 3'600'000)}});
    });
    http_->on("/rest/v1/rpc/push_desktop_segments",
              [](const HttpRequest&) { return answer(204, ""); });
    host_.answer_next("drain_samples",
                      Json::parse(R"([{"ts":1800000000000,"appId":"com.microsoft.vscode"}])"));
  }
};

TEST_F(ControllerTimingTest, PollsAndPushesEveryFiveSecondsFromTheStartOfEachPoll) {
  linked();
  a_running_session_answered(3000);  // each poll takes three seconds

  tick_until(T0 + 12'000);
  // Poll at T0 (the first tick, at once), done at +3 s; ticks at +4 s (too
  // early) and +5 s (due, measured from the previous poll's start).
  EXPECT_EQ(times_of("desktop_poll"), (Times{T0, T0 + 5000, T0 + 10'000}));
  // The first linked tick pushes too; then every five seconds.
  EXPECT_EQ(times_of("push_desktop_segments"), (Times{T0 + 3000, T0 + 8000, T0 + 13'000}));
  EXPECT_EQ(controller_->state().lastPollAt,
            common::FakeClock::MONO_START_MS + 10'000);  // monotonic
}

// A second after boot (or in a fresh time namespace) the monotonic clock is
// near 0: the first poll and push still go out in the first tick.
class ControllerAtBootTest : public ControllerTimingTest {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<common::FakeClock>(T0, 1000);
    http_ = std::make_shared<link::testing::FakeHttp>(clock_);
    ControllerTimingTest::SetUp();
  }
};

TEST_F(ControllerAtBootTest, TheFirstPollAndPushAreNotHeldBack) {
  linked();
  a_running_session_answered();
  tick_until(T0 + 5000);
  EXPECT_EQ(times_of("desktop_poll"), (Times{T0, T0 + 5000}));
  EXPECT_EQ(times_of("push_desktop_segments"), (Times{T0, T0 + 5000}));
}

TEST_F(ControllerTimingTest, AnUnlinkDuringAnAuthOutageStillAsksForACodeWithTheKeyAlone) {
  linked();
  // The access token has expired and the auth server cannot refresh it.
  Json record = Json::parse(*auth_store_->get("kelvora-desktop-auth"));
  record["expires_at"] = clock_->now_ms() / 1000 - 60;
  ASSERT_TRUE(auth_store_->set("kelvora-desktop-auth", record.dump()));
  http_->on("/auth/v1/token",
            [](const HttpRequest&) { return answer(503, "", {}, "Service Unavailable"); });
  pairing_function(600'000, [] { return json_answer(200, {{"status", "pending"}}); });
  controller_->start();
  ASSERT_TRUE(link::isLinked(device_store_)) << "waiting for a token keeps the link";
  controller_->unlinkComputer();
  const auto starts = http_->sent_to("/functions/v1/pair_device");
  ASSERT_EQ(times_of("pair_device", "start").size(), 1u);
  bool has_authorization = false;
  for (const auto& header : starts[0].request.headers)
    has_authorization |= header.name == "Authorization";
  EXPECT_FALSE(has_authorization) << "the key alone, never a stale token";
  ASSERT_TRUE(controller_->state().pairing);
  tick();
  EXPECT_EQ(times_of("pair_device", "poll").size(), 1u);
}

TEST_F(ControllerTimingTest, AFailedPollIsRetriedFiveSecondsLaterNotSooner) {
  linked();
  http_->on("/rest/v1/rpc/desktop_poll", [](const HttpRequest&) {
    return json_answer(500, {{"message", "down"}});
  });
  tick_until(T0 + 10'000);
  EXPECT_EQ(times_of("desktop_poll"), (Times{T0, T0 + 5000, T0 + 10'000}));
  EXPECT_EQ(controller_->state().linkedError, std::string(TEXT_NO_CONNECTION));
  EXPECT_TRUE(link::isLinked(device_store_));
}

TEST_F(ControllerTimingTest, AFailedStartIsRetriedTenSecondsAfterItBeganHoweverLongItTook) {
  http_->on("/functions/v1/pair_device", [this](const HttpRequest&) {
    clock_->advance(4000);
    return json_answer(500, {{"message", "down"}});
  });
  controller_->start();  // the first attempt at T0, failed at T0 + 4 s
  EXPECT_EQ(controller_->state().pairingError, std::string(TEXT_NO_CODE));
  EXPECT_TRUE(screen().find(std::string(TEXT_NO_CODE)) != std::string::npos);
  tick_until(T0 + 20'000);
  EXPECT_EQ(times_of("pair_device", "start"), (Times{T0, T0 + 10'000, T0 + 20'000}));
}

// Offline, "New code" shows that it is asking while the request runs and,
// when it fails again at once, when it last tried: every press shows.
TEST_F(ControllerTimingTest, NewCodeShowsThatItAsksAndWhenItLastTried) {
  const char* old_tz = std::getenv("TZ");
  const std::string saved_tz = old_tz ? old_tz : "";
  setenv("TZ", "UTC", 1);
  tzset();
  std::vector<std::string> while_asking;
  http_->on("/functions/v1/pair_device", [&](const HttpRequest&) {
    while_asking.push_back(screen());
    return link::testing::no_answer();
  });
  controller_->set_visible(true);
  controller_->start();  // T0 = 08:00:00 UTC
  EXPECT_NE(screen().find("Last tried at 08:00:00"), std::string::npos) << screen();
  clock_->advance(3000);
  controller_->request_new_code();
  ASSERT_EQ(while_asking.size(), 2u);
  EXPECT_NE(while_asking[1].find("Asking for a new code..."), std::string::npos) << while_asking[1];
  EXPECT_EQ(while_asking[1].find(std::string(TEXT_NO_CODE)), std::string::npos) << while_asking[1];
  EXPECT_EQ(last_tree_.dump().find("aria-busy"), std::string::npos) << "pressable again";
  EXPECT_NE(screen().find(std::string(TEXT_NO_CODE)), std::string::npos);
  EXPECT_NE(screen().find("Last tried at 08:00:03"), std::string::npos) << screen();
  if (old_tz)
    setenv("TZ", saved_tz.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST_F(ControllerTimingTest, AFailedStartIsRetriedTenSecondsLaterWhenTheWallClockIsSetBack) {
  http_->on("/functions/v1/pair_device", [](const HttpRequest&) {
    return json_answer(500, {{"message", "down"}});
  });
  controller_->start();
  clock_->step_wall(-600'000);           // ten minutes back
  for (int i = 0; i <= 10; ++i) tick();  // ten seconds on
  EXPECT_EQ(times_of("pair_device", "start"), (Times{T0, T0 - 600'000 + 10'000}));
}

TEST_F(ControllerTimingTest, AnExpiredCodeIsReplacedWithoutAPoll) {
  pairing_function(2500, [] { return json_answer(200, {{"status", "pending"}}); });
  controller_->start();
  tick_until(T0 + 3000);
  EXPECT_EQ(times_of("pair_device", "poll"), (Times{T0, T0 + 1000, T0 + 2000}));
  EXPECT_EQ(times_of("pair_device", "start"), (Times{T0, T0 + 3000}));
  ASSERT_TRUE(controller_->state().pairing);
  EXPECT_EQ(controller_->state().pairing->expiresAt, T0 + 5500);
}

TEST_F(ControllerTimingTest, APollAnsweredExpiredStartsANewCodeInTheSameTick) {
  pairing_function(600'000, [] { return json_answer(200, {{"status", "expired"}}); });
  controller_->start();
  tick();
  EXPECT_EQ(times_of("pair_device", "poll"), (Times{T0}));
  EXPECT_EQ(times_of("pair_device", "start"), (Times{T0, T0}));
  EXPECT_FALSE(controller_->state().pairingError);
}

TEST_F(ControllerTimingTest, AFailedPairingPollKeepsItsTextUntilTheNextStartAttempt) {
  int polls = 0;
  pairing_function(600'000, [&polls] {
    return ++polls == 1 ? json_answer(502, {{"message", "bad gateway"}})
                        : json_answer(200, {{"status", "pending"}});
  });
  controller_->start();
  tick();
  EXPECT_EQ(controller_->state().pairingError, std::string(TEXT_PAIRING_UNREACHABLE));
  ASSERT_TRUE(controller_->state().pairing) << "the code is kept";
  tick();
  tick();
  EXPECT_EQ(polls, 3);
  EXPECT_NE(screen().find(std::string(TEXT_PAIRING_UNREACHABLE)), std::string::npos);
  controller_->startPairing();  // "New code"
  EXPECT_FALSE(controller_->state().pairingError);
  EXPECT_EQ(screen().find(std::string(TEXT_PAIRING_UNREACHABLE)), std::string::npos);
}

TEST_F(ControllerTimingTest, ClockOffsetComesFromTheMidpointOfThePoll) {
  clock_->set(9000);
  linked();
  http_->on("/rest/v1/rpc/desktop_poll", [this](const HttpRequest&) {
    clock_->set(10'000);
    return json_answer(
        200, {{"server_now", "1970-01-01T00:00:20.000Z"}, {"session", running_session(60'000)}});
  });
  EXPECT_TRUE(controller_->pollSession(DEVICE));
  EXPECT_EQ(controller_->state().clockOffsetMs, 10'500);
  ASSERT_TRUE(controller_->state().recorder);
  EXPECT_EQ(controller_->state().recorder->offsetMs(), 10'500);
  controller_->render();
  // (60 000 - (10 000 + 10 500)) / 1000 = 39.5 s left, shown rounded up.
  EXPECT_NE(screen().find("0:40 left"), std::string::npos) << screen();
}

TEST_F(ControllerTimingTest, AWallClockSetBackStopsNeitherPollsNorPushes) {
  linked();
  http_->on("/rest/v1/rpc/desktop_poll", [this](const HttpRequest&) {
    return json_answer(200, {{"server_now", common::format_iso_utc_ms(clock_->now_ms())},
                             {"session", running_session(clock_->now_ms() + 3'600'000)}});
  });
  http_->on("/rest/v1/rpc/push_desktop_segments",
            [](const HttpRequest&) { return answer(204, ""); });
  for (int i = 0; i < 6; ++i) {
    host_.add_samples({kelvora::testing::work_sample(clock_->now_ms())});
    tick();
  }
  const size_t polls = times_of("desktop_poll").size();
  const size_t pushes = times_of("push_desktop_segments").size();
  clock_->step_wall(-600'000);  // ten minutes back
  for (int i = 0; i < 11; ++i) {
    host_.add_samples({kelvora::testing::work_sample(clock_->now_ms())});
    tick();
  }
  EXPECT_EQ(times_of("desktop_poll").size(), polls + 2);
  EXPECT_EQ(times_of("push_desktop_segments").size(), pushes + 2);
}

}  // namespace
}  // namespace kelvora::session
