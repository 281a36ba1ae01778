// SessionRecorder against a scripted host and the real backend client talking
// to the local backend stand-in.
#include "session/session_recorder.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "common/iso_time.hpp"
#include "common/timings.hpp"
#include "fake_host.hpp"
#include "samples.hpp"
#include "session/pushed_segment.hpp"
#include "support/test_backend.hpp"

namespace kelvora::session {
namespace {

using kelvora::testing::distract_sample;
using kelvora::testing::FakeHost;
using kelvora::testing::PUSH_PATH;
using kelvora::testing::TestBackend;
using kelvora::testing::unknown_sample;
using kelvora::testing::work_sample;

constexpr int64_t T = 1'700'000'000'000;
constexpr const char* EMAIL = "recorder@example.com";
constexpr int64_t FAR_END = INT64_MAX;  // a session that never ends
// The idle threshold, in the samples' idle seconds.
constexpr double IDLE_SEC = std::chrono::duration<double>(common::IDLE_AFTER).count();

TEST(PushedSegmentTest, ServerInstantDropsTheFractionDownwards) {
  struct Case {
    int64_t local;
    double offset;
    int64_t want;
  };
  const Case cases[] = {
      {1000, 1500.5, 2500},
      {2000, 1500.5, 3500},
      {1000, 0, 1000},
      {5, 0.999, 5},
      {0, -0.5, -1},
      {1000, -1500.5, -501},
      {T, -250.25, T - 251},
      {T, 10'500, T + 10'500},
      {1000, std::nan(""), 1000},
      {INT64_MAX - 1, 1e30, INT64_MAX},
  };
  for (const Case& c : cases)
    EXPECT_EQ(server_instant_ms(c.local, c.offset), c.want) << c.local << " + " << c.offset;
}

TEST(PushedSegmentTest, HalfMillisecondOffsetExample) {
  const Json pushed = pushed_segment({1000, 2000, ActivityState::work}, 1500.5);
  EXPECT_EQ(pushed, (Json{{"start_at", "1970-01-01T00:00:02.500Z"},
                          {"end_at", "1970-01-01T00:00:03.500Z"},
                          {"state", "work"}}));
}

TEST(PushedSegmentTest, ServerTimesThatSaturateAreStillWritten) {
  // A clock offset far out of range saturates the server time at the ends
  // of the 64-bit range; writing those must not overflow (the sanitizer
  // build checks that).
  constexpr int64_t FAR = 1'000'000'000'000'000'000;
  const Json early = pushed_segment({-FAR, -FAR + 1, ActivityState::idle}, -1e30);
  EXPECT_EQ(early["start_at"], "-292275055-05-16T16:47:04.192Z");
  EXPECT_EQ(early["end_at"], "-292275055-05-16T16:47:04.192Z");
  const Json late = pushed_segment({FAR, FAR + 1, ActivityState::idle}, 1e30);
  EXPECT_EQ(late["end_at"], "292278994-08-17T07:12:55.807Z");
}

// What the backend keeps of pushed segments: one per start_at, the later
// end_at winning. (A timeline's first segment is zero-length, so when the
// state changes at once the next one starts at the same instant.)
Json kept_once_per_start(const Json& pushed) {
  Json out = Json::array();
  for (const Json& s : pushed) {
    if (!out.empty() && out.back()["start_at"] == s["start_at"]) {
      if (s["end_at"].get<std::string>() >= out.back()["end_at"].get<std::string>()) out.back() = s;
      continue;
    }
    out.push_back(s);
  }
  return out;
}

class RecorderTest : public ::testing::Test {
 protected:
  // NOLINTNEXTLINE(readability-identifier-naming): GoogleTest's own name
  static void SetUpTestSuite() {
    backend = TestBackend::start().release();
    if (backend) device = backend->link_computer(EMAIL);
  }
  // NOLINTNEXTLINE(readability-identifier-naming): GoogleTest's own name
  static void TearDownTestSuite() {
    delete backend;
    backend = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(backend) << TestBackend::last_error();
    ASSERT_FALSE(device.empty()) << "pairing failed";
    backend->clear_faults();
    session_json_ = backend->start_session(EMAIL, "code");
    ASSERT_TRUE(session_json_.contains("id")) << session_json_.dump();
    backend->http->forget();
  }

  std::unique_ptr<SessionRecorder> recorder(double offset = 0) {
    SessionInfo info{session_json_["id"], "code", 0, FAR_END, std::nullopt};
    auto r = std::make_unique<SessionRecorder>(info, offset, host_, *backend->client, clock_);
    EXPECT_TRUE(r->start());
    return r;
  }
  std::string session_id() const { return session_json_["id"]; }
  // The stored segments as {start_at, end_at, state}, dropping device_id.
  Json stored() const {
    Json out = Json::array();
    for (const Json& s : backend->stored_segments(session_id()))
      out.push_back({{"start_at", s["start_at"]}, {"end_at", s["end_at"]}, {"state", s["state"]}});
    return out;
  }
  static Json pushed_form(const std::vector<Segment>& segments, double offset = 0) {
    Json out = Json::array();
    for (const Segment& s : segments) out.push_back(pushed_segment(s, offset));
    return out;
  }
  static Json stored_form(const std::vector<Segment>& segments, double offset = 0) {
    return kept_once_per_start(pushed_form(segments, offset));
  }
  std::vector<Json> pushes() const { return backend->http->bodies_to(PUSH_PATH); }

  static TestBackend* backend;
  static std::string device;
  Json session_json_;
  FakeHost host_;
  common::FakeClock clock_;
};

TestBackend* RecorderTest::backend = nullptr;
std::string RecorderTest::device;

TEST_F(RecorderTest, PushSendsTheTimelineAndThenRepeatsOnlyTheLastSegment) {
  auto r = recorder(1500.5);
  host_.add_samples(
      {work_sample(T), work_sample(T + 1000), distract_sample(T + 2000), unknown_sample(T + 3000)});
  ASSERT_TRUE(r->collect());
  ASSERT_EQ(r->segments().size(), 3u);

  ASSERT_TRUE(r->push(device));
  EXPECT_EQ(r->pushFrom(), 2u);
  EXPECT_EQ(stored(), stored_form(r->segments(), 1500.5));
  const Json first_push = pushes().at(0);
  EXPECT_EQ(first_push["p_device"], device);
  EXPECT_EQ(first_push["p_session"], session_id());
  EXPECT_EQ(first_push["p_segments"], pushed_form(r->segments(), 1500.5));

  // No new samples: exactly the third segment again.
  ASSERT_TRUE(r->push(device));
  EXPECT_EQ(pushes().at(1)["p_segments"], pushed_form({r->segments()[2]}, 1500.5));

  // The last segment grows: same start_at and state, a later end_at, stored once.
  const Json last_before = pushed_form({r->segments()[2]}, 1500.5)[0];
  host_.add_samples({unknown_sample(T + 4000)});
  ASSERT_TRUE(r->collect());
  ASSERT_TRUE(r->push(device));
  const Json resent = pushes().at(2)["p_segments"][0];
  EXPECT_EQ(resent["start_at"], last_before["start_at"]);
  EXPECT_EQ(resent["state"], last_before["state"]);
  EXPECT_GT(resent["end_at"].get<std::string>(), last_before["end_at"].get<std::string>());
  EXPECT_EQ(stored(), stored_form(r->segments(), 1500.5));
  EXPECT_EQ(stored().size(), 3u);
}

// Given the sampler's buffer, the recorder takes the samples from it as
// records: the timeline drain_samples would make, with no such call.
TEST_F(RecorderTest, SamplesFromTheSamplersBufferMakeTheSameTimelineWithoutADrainCall) {
  const std::vector<tracker::Sample> samples = {work_sample(T), work_sample(T + 1000),
                                                distract_sample(T + 2000)};
  auto through_host = recorder();
  host_.add_samples(samples);
  ASSERT_TRUE(through_host->collect());

  auto buffer = std::make_shared<tracker::SampleBuffer>();
  SessionInfo info{session_json_["id"], "code", 0, FAR_END, std::nullopt};
  SessionRecorder in_process(info, 0, host_, *backend->client, clock_, nullptr, buffer);
  ASSERT_TRUE(in_process.start());
  host_.forget_calls();
  for (const tracker::Sample& s : samples) buffer->append(s);
  ASSERT_TRUE(in_process.collect());
  EXPECT_EQ(host_.count("drain_samples"), 0);
  EXPECT_EQ(buffer->size(), 0u);
  EXPECT_EQ(pushed_form(in_process.segments()), pushed_form(through_host->segments()));
  ASSERT_TRUE(in_process.now());
  EXPECT_EQ(in_process.now()->appName, "Chrome");
}

TEST_F(RecorderTest, AWallClockSetBackStartsAFreshRunInsteadOfDroppingSamples) {
  auto r = recorder(0);
  clock_.advance(4000);
  host_.add_samples({work_sample(T), work_sample(T + 2000), work_sample(T + 4000)});
  ASSERT_TRUE(r->collect());
  ASSERT_TRUE(r->push(device));

  constexpr int64_t BACK = 600'000;  // ten minutes
  clock_.step_wall(-BACK);
  clock_.advance(3000);
  host_.add_samples({work_sample(T + 5000 - BACK), work_sample(T + 6000 - BACK),
                     distract_sample(T + 7000 - BACK)});
  ASSERT_TRUE(r->collect());
  EXPECT_EQ(r->offsetMs(), BACK);
  ASSERT_TRUE(r->push(device));
  const std::vector<Segment> on_server = {{T, T + 4000, ActivityState::work},
                                          {T + 5000, T + 6000, ActivityState::work},
                                          {T + 6000, T + 7000, ActivityState::distract}};
  EXPECT_EQ(stored(), stored_form(on_server));
  EXPECT_EQ(r->totals().work, 5);
  EXPECT_EQ(r->totals().distract, 1);

  // A late sample that no clock step explains is still dropped as late.
  host_.add_samples({work_sample(T + 1000 - BACK)});
  ASSERT_TRUE(r->collect());
  EXPECT_EQ(r->offsetMs(), BACK);
  EXPECT_EQ(r->segments().back().endTs, T + 7000 - BACK);
}

// The engine's clock may show the step before the sampler's samples do: the
// collect that drains the last samples from before the step must not hide it.
TEST_F(RecorderTest, AStepBackSeenFirstByTheEnginesClockStillStartsAFreshRun) {
  auto r = recorder(0);
  clock_.advance(4000);
  host_.add_samples({work_sample(T), work_sample(T + 2000), work_sample(T + 4000)});
  ASSERT_TRUE(r->collect());

  constexpr int64_t BACK = 600'000;
  clock_.step_wall(-BACK);
  clock_.advance(1000);
  host_.add_samples({work_sample(T + 5000)});  // taken before the step
  ASSERT_TRUE(r->collect());
  clock_.advance(1000);
  host_.add_samples({work_sample(T + 6000 - BACK), work_sample(T + 7000 - BACK)});
  ASSERT_TRUE(r->collect());
  EXPECT_EQ(r->offsetMs(), BACK);
  EXPECT_EQ(r->segments().back().endTs, T + 7000 - BACK);
}

// The wall clock set forward an hour, the server's left alone: the samples
// after the step go on where the timeline ended on the server clock.
TEST_F(RecorderTest, AWallClockSetForwardStartsARunOnTheCorrectedOffset) {
  auto r = recorder(0);
  clock_.advance(4000);
  host_.add_samples({work_sample(T), work_sample(T + 2000), work_sample(T + 4000)});
  ASSERT_TRUE(r->collect());
  ASSERT_TRUE(r->push(device));

  constexpr int64_t AHEAD = 3'600'000;
  clock_.step_wall(AHEAD);
  clock_.advance(1000);
  host_.add_samples({work_sample(T + 5000)});  // taken before the step
  ASSERT_TRUE(r->collect());
  const std::vector<Segment> first_run = r->segments();
  clock_.advance(2000);
  host_.add_samples({work_sample(T + 6000 + AHEAD), distract_sample(T + 7000 + AHEAD)});
  ASSERT_TRUE(r->collect());
  EXPECT_EQ(r->offsetMs(), -AHEAD);
  // The next poll measures the same offset: no further run.
  r->follow_server_offset(-AHEAD + 800);
  EXPECT_EQ(r->offsetMs(), -AHEAD);
  ASSERT_TRUE(r->push(device));
  EXPECT_EQ(first_run, (std::vector<Segment>{{T, T + 5000, ActivityState::work}}));
  EXPECT_EQ(r->segments().front().startTs, T + 6000 + AHEAD);
  Json on_server = pushed_form(first_run);
  for (const Json& s : pushed_form(r->segments(), -AHEAD)) on_server.push_back(s);
  EXPECT_EQ(stored(), kept_once_per_start(on_server));
  EXPECT_EQ(stored().back()["end_at"],
            pushed_segment({T + 7000, T + 7000, ActivityState::work}, 0)["end_at"]);
}

// A suspend moves the wall clock with the boot clock: a pause, not a step.
TEST_F(RecorderTest, ASuspendIsNoClockStep) {
  auto r = recorder(250);
  host_.add_samples({work_sample(T), work_sample(T + 1000)});
  ASSERT_TRUE(r->collect());
  constexpr int64_t ASLEEP = 3'600'000;
  clock_.suspend(ASLEEP);
  clock_.advance(1000);
  host_.add_samples({work_sample(T + 2000 + ASLEEP), work_sample(T + 3000 + ASLEEP)});
  ASSERT_TRUE(r->collect());
  EXPECT_EQ(r->offsetMs(), 250);
  EXPECT_EQ(r->segments(),
            (std::vector<Segment>{{T, T + 1000, ActivityState::work},
                                  {T + 2000 + ASLEEP, T + 3000 + ASLEEP, ActivityState::work}}));
}

// A clock wrong at the start and corrected without a step the recorder
// could see (say, before the session's first sample), or a server whose
// clock moved: the recorder follows the offset the polls measure, and a
// new run never starts before the previous one's end on the server clock.
TEST_F(RecorderTest, TheRecorderFollowsAnOffsetThePollsMeasure) {
  constexpr int64_t WRONG = 7'200'000;  // the computer two hours ahead
  auto r = recorder(-WRONG);
  host_.add_samples({work_sample(T + WRONG), work_sample(T + 1000 + WRONG)});
  ASSERT_TRUE(r->collect());
  r->follow_server_offset(-WRONG + 1500);  // within the measuring error: kept
  EXPECT_EQ(r->offsetMs(), -WRONG);

  r->follow_server_offset(-WRONG + 60'000);  // the server's clock a minute later
  EXPECT_EQ(r->offsetMs(), -WRONG + 60'000);
  host_.add_samples({distract_sample(T + 2000 + WRONG), distract_sample(T + 3000 + WRONG)});
  ASSERT_TRUE(r->collect());
  r->follow_server_offset(-WRONG - 60'000);  // and back: the new run starts after the old one
  host_.add_samples({work_sample(T + 4000 + WRONG), work_sample(T + 5000 + WRONG)});
  ASSERT_TRUE(r->collect());
  ASSERT_TRUE(r->push(device));
  const std::vector<Segment> on_server = {{T, T + 1000, ActivityState::work},
                                          {T + 62'000, T + 63'000, ActivityState::distract},
                                          {T + 64'000, T + 64'000, ActivityState::work}};
  EXPECT_EQ(stored(), stored_form(on_server));
}

// Polls that fail across the session's end: what is sampled after it is
// not recorded; a poll that moves the end lets it go on.
TEST_F(RecorderTest, NothingIsRecordedPastTheSessionsEnd) {
  SessionInfo info{session_id(), "code", T - 60'000, T + 3000, std::nullopt};
  auto r = std::make_unique<SessionRecorder>(info, 500, host_, *backend->client, clock_);
  ASSERT_TRUE(r->start());
  host_.add_samples({work_sample(T), work_sample(T + 1000), work_sample(T + 2000),
                     work_sample(T + 3000), work_sample(T + 4000), distract_sample(T + 900'000)});
  ASSERT_TRUE(r->collect());
  EXPECT_EQ(r->segments(), (std::vector<Segment>{{T, T + 2000, ActivityState::work}}));
  ASSERT_TRUE(r->push(device));
  EXPECT_EQ(stored(), stored_form({{T, T + 2000, ActivityState::work}}, 500));

  r->set_ends_at(T + 600'000);  // the session was made longer
  host_.add_samples({work_sample(T + 2000 + 1000)});
  ASSERT_TRUE(r->collect());
  EXPECT_EQ(r->segments().back().endTs, T + 3000);
}

// An outage long enough for more segments than one push may carry.
TEST_F(RecorderTest, AnOutageOfManySegmentsIsPushedInChunksOldestFirst) {
  auto r = recorder(0);
  constexpr int64_t COUNT = 6001;  // more than the backend takes in one push
  std::vector<tracker::Sample> samples;
  for (int64_t i = 0; i < COUNT; ++i)
    samples.push_back(i % 2 ? distract_sample(T + i * 1000) : work_sample(T + i * 1000));
  host_.add_samples(samples);
  ASSERT_TRUE(r->collect());
  ASSERT_EQ(r->segments().size(), static_cast<size_t>(COUNT));
  backend->fail_next(PUSH_PATH, 413);  // too large, as a proxy may say
  ASSERT_TRUE(r->push(device));
  const std::vector<Json> sent = pushes();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[0]["p_segments"].size(), common::MAX_SEGMENTS_PER_PUSH);
  EXPECT_EQ(sent[1]["p_segments"].size(), common::MAX_SEGMENTS_PER_PUSH / 2)
      << "not sent again as it was";
  EXPECT_EQ(sent[1]["p_segments"][0], sent[0]["p_segments"][0]) << "oldest first";
  for (size_t i = 1; i < sent.size(); ++i)
    EXPECT_LE(sent[i]["p_segments"].size(), common::MAX_SEGMENTS_PER_PUSH / 2);
  EXPECT_EQ(stored(), stored_form(r->segments()));
  EXPECT_EQ(r->pushFrom(), r->segments().size() - 1);
}

// A chunk that fails keeps what the chunks before it delivered.
TEST_F(RecorderTest, EachAcceptedChunkIsConfirmedAtOnce) {
  auto r = recorder(0);
  std::vector<tracker::Sample> samples;
  const auto count = static_cast<int64_t>(common::MAX_SEGMENTS_PER_PUSH) + 10;
  for (int64_t i = 0; i < count; ++i)
    samples.push_back(i % 2 ? distract_sample(T + i * 1000) : work_sample(T + i * 1000));
  host_.add_samples(samples);
  ASSERT_TRUE(r->collect());
  // The first push passes (a delay is all its fault does), the second fails.
  backend->dev("POST", "/dev/v1/faults",
               Json{{"path_prefix", PUSH_PATH}, {"delay_ms", 1}, {"count", 1}});
  backend->fail_next(PUSH_PATH, 503);
  ASSERT_FALSE(r->push(device));
  EXPECT_EQ(r->pushFrom(), common::MAX_SEGMENTS_PER_PUSH);
  backend->http->forget();
  ASSERT_TRUE(r->push(device));
  ASSERT_EQ(pushes().size(), 1u);
  EXPECT_EQ(pushes()[0]["p_segments"].size(), 10u) << "only what was not yet accepted";
  EXPECT_EQ(stored(), stored_form(r->segments()));
}

TEST_F(RecorderTest, EmptyTimelineMakesNoBackendCall) {
  auto r = recorder();
  ASSERT_TRUE(r->collect());
  EXPECT_TRUE(r->push(device));
  EXPECT_TRUE(pushes().empty());
  EXPECT_EQ(r->pushFrom(), 0u);
}

TEST_F(RecorderTest, FailedPushKeepsPushFromAndTheNextRepeatsEveryUnconfirmedSegment) {
  auto r = recorder();
  host_.add_samples({work_sample(T), distract_sample(T + 1000), work_sample(T + 2000)});
  ASSERT_TRUE(r->collect());
  ASSERT_TRUE(r->push(device));
  ASSERT_EQ(r->pushFrom(), 2u);

  host_.add_samples({distract_sample(T + 3000), unknown_sample(T + 4000)});
  ASSERT_TRUE(r->collect());
  backend->fail_next(PUSH_PATH, 500);
  ASSERT_FALSE(r->push(device));
  EXPECT_EQ(r->pushFrom(), 2u);

  ASSERT_TRUE(r->push(device));
  const std::vector<Segment> unconfirmed(r->segments().begin() + 2, r->segments().end());
  EXPECT_EQ(pushes().back()["p_segments"], pushed_form(unconfirmed));
  EXPECT_EQ(stored(), stored_form(r->segments()));
  EXPECT_EQ(r->pushFrom(), r->segments().size() - 1);
}

TEST_F(RecorderTest, NothingIsLostAcrossTenFailedPushesInARow) {
  auto r = recorder(-333.5);
  int64_t ts = T;
  for (int round = 0; round < 10; ++round) {
    host_.add_samples({work_sample(ts), distract_sample(ts + 1000), unknown_sample(ts + 2000)});
    ts += 3000;
    ASSERT_TRUE(r->collect());
    if (round % 2 == 0) {
      backend->fail_next(PUSH_PATH, 503);
    } else {
      backend->drop_next(PUSH_PATH, 2);  // libcurl sends once more on a reused connection
    }
    ASSERT_FALSE(r->push(device)) << "round " << round;
    backend->clear_faults();
    EXPECT_EQ(r->pushFrom(), 0u);
  }
  ASSERT_TRUE(r->push(device));
  EXPECT_EQ(r->segments().size(), 30u);
  EXPECT_EQ(stored(), stored_form(r->segments(), -333.5));
}

TEST_F(RecorderTest, TotalsAddSegmentLengthsPerState) {
  auto r = recorder();
  // 0-1000 work, 1000-4000 distract, then after a pause 10000-10000 work.
  host_.add_samples(
      {work_sample(0), work_sample(1000), distract_sample(4000), work_sample(10'000)});
  ASSERT_TRUE(r->collect());
  ASSERT_EQ(r->segments(), (std::vector<Segment>{{0, 1000, ActivityState::work},
                                                 {1000, 4000, ActivityState::distract},
                                                 {10'000, 10'000, ActivityState::work}}));
  const screens::StateTotals totals = r->totals();
  EXPECT_EQ(totals.work, 1);
  EXPECT_EQ(totals.distract, 3);
  EXPECT_EQ(totals.neutral, 0);
  EXPECT_EQ(totals.unknown, 0);
  EXPECT_EQ(totals.idle, 0);
}

TEST_F(RecorderTest, NowFollowsTheLastSampleEvenOneTheMergeDropped) {
  auto r = recorder();
  EXPECT_FALSE(r->now());
  host_.add_samples({work_sample(T + 5000), distract_sample(T + 1000)});  // the second is late
  ASSERT_TRUE(r->collect());
  ASSERT_TRUE(r->now());
  EXPECT_EQ(r->now()->appName, "Chrome");
  EXPECT_EQ(r->now()->domain, "www.youtube.com");
  EXPECT_EQ(r->now()->state, "distract");
  EXPECT_EQ(r->segments().size(), 1u);

  ASSERT_TRUE(r->collect());  // an empty drain keeps it
  EXPECT_EQ(r->now()->appName, "Chrome");

  host_.add_samples({work_sample(T + 6000, IDLE_SEC)});  // idle once the threshold is reached
  ASSERT_TRUE(r->collect());
  EXPECT_EQ(r->now()->appName, "Code");
  EXPECT_EQ(r->now()->domain, std::nullopt);
  EXPECT_EQ(r->now()->state, "idle");
}

TEST_F(RecorderTest, MalformedDrainIsAnErrorAndBadElementsAreSkipped) {
  auto r = recorder();
  for (const Json& bad : {Json(nullptr), Json("[]"), Json::object(), Json(42)}) {
    host_.answer_next("drain_samples", bad);
    EXPECT_FALSE(r->collect()) << bad.dump();
  }
  EXPECT_TRUE(r->segments().empty());
  EXPECT_FALSE(r->now());

  host_.answer_next("drain_samples", Json::parse(R"([
      {"ts": 1700000000000, "appId": "com.microsoft.vscode", "appName": "Code", "idleSec": 1.0},
      "not a sample", 17, null, {"appId": "no ts"}, {"ts": "1700000000500"}, {"ts": 1.5e12},
      {"ts": 18446744073709551615}, {"ts": -5, "appId": []},
      {"ts": 1700000001000, "appId": 7, "appName": null, "domain": 3, "idleSec": "x"}
  ])"));
  ASSERT_TRUE(r->collect());
  // The first and the last are samples (the last with every odd member read
  // as absent: an unknown app); the rest, -5 too, are none.
  ASSERT_EQ(r->segments().size(), 2u);
  EXPECT_EQ(r->segments()[0], (Segment{T, T, ActivityState::work}));
  EXPECT_EQ(r->segments()[1], (Segment{T, T + 1000, ActivityState::unknown}));
  EXPECT_EQ(r->now()->appName, "");
}

TEST_F(RecorderTest, StopCollectsPushesAndStopsTheSampler) {
  auto r = recorder();
  host_.add_samples({work_sample(T), distract_sample(T + 1000)});
  host_.forget_calls();
  ASSERT_TRUE(r->stop(device));
  EXPECT_EQ(host_.calls(), (std::vector<std::string>{"drain_samples", "stop_tracking"}));
  EXPECT_FALSE(host_.tracking());
  EXPECT_EQ(stored(), stored_form(r->segments()));
}

TEST_F(RecorderTest, StopWithAFailingFinalPushStillStopsTheSampler) {
  auto r = recorder();
  host_.add_samples({work_sample(T)});
  backend->fail_next(PUSH_PATH, 500);
  EXPECT_TRUE(r->stop(device));
  EXPECT_EQ(pushes().size(), 1u);
  EXPECT_FALSE(host_.tracking());
}

TEST_F(RecorderTest, StopWithAFailedDrainSkipsThePushAndTheSamplerStop) {
  auto r = recorder();
  host_.add_samples({work_sample(T)});
  ASSERT_TRUE(r->collect());
  host_.fail("drain_samples", 1);
  host_.forget_calls();
  EXPECT_FALSE(r->stop(device));
  EXPECT_EQ(host_.calls(), (std::vector<std::string>{"drain_samples"}));
  EXPECT_TRUE(pushes().empty());
  EXPECT_TRUE(host_.tracking());
}

TEST_F(RecorderTest, StartAndStopFailuresReachTheCaller) {
  SessionInfo info{session_id(), "code", 0, FAR_END, std::nullopt};
  SessionRecorder r(info, 0, host_, *backend->client, clock_);
  host_.fail("start_tracking", 1);
  EXPECT_FALSE(r.start());
  host_.fail("stop_tracking", 1);
  EXPECT_FALSE(r.stop(device));
}

// Runs `tool` with `input` on standard input; its standard output.
std::string run_tool(const std::string& tool, const std::string& input) {
  const std::string in_path = ::testing::TempDir() + "kelvora_dev_input.jsonl";
  std::ofstream(in_path) << input;
  std::string output;
  FILE* pipe = popen((tool + " < " + in_path).c_str(), "r");
  if (pipe == nullptr) return "";
  char chunk[4096];
  while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
  pclose(pipe);
  return output;
}

// The segments `kelvora-dev classify` then `kelvora-dev merge` give for
// these samples, in the pushed form with offset 0.
Json reference_segments(const std::vector<tracker::Sample>& samples, const std::string& profile) {
  std::string classify_input;
  for (const auto& s : samples) {
    Json line = {{"profile", profile},
                 {"appId", s.appId},
                 {"domain", s.domain ? Json(*s.domain) : Json()},
                 {"section", s.section ? Json(*s.section) : Json()},
                 {"title", nullptr},
                 {"idleSec", s.idleSec}};
    classify_input += line.dump() + "\n";
  }
  std::istringstream states(run_tool(std::string(KELVORA_DEV_EXE) + " classify", classify_input));
  std::string merge_input;
  for (const auto& s : samples) {
    std::string state;
    std::getline(states, state);
    merge_input += Json{{"ts", s.ts}, {"state", state}}.dump() + "\n";
  }
  const Json merged =
      Json::parse(run_tool(std::string(KELVORA_DEV_EXE) + " merge", merge_input), nullptr, false);
  Json out = Json::array();
  for (const Json& s : merged)
    out.push_back({{"start_at", common::format_iso_utc_ms(s["startTs"])},
                   {"end_at", common::format_iso_utc_ms(s["endTs"])},
                   {"state", s["state"]}});
  return out;
}

TEST_F(RecorderTest, StoredSegmentsMatchTheMergeToolForTheSameDrainedSamples) {
  // A morning's worth of switching: steady work, a distraction, idle time,
  // a pause longer than the gap limit, a late sample and a duplicate.
  std::vector<tracker::Sample> samples;
  int64_t ts = T;
  auto add = [&](tracker::Sample s) { samples.push_back(std::move(s)); };
  for (int i = 0; i < 20; ++i) add(work_sample(ts += 1000, i * 10.0));
  for (int i = 0; i < 5; ++i) add(distract_sample(ts += 1000));
  add(distract_sample(ts - 3000));  // late
  add(distract_sample(ts));         // same instant
  for (int i = 0; i < 8; ++i) add(unknown_sample(ts += 1200));
  ts += 60'000;  // the computer slept
  for (int i = 0; i < 10; ++i) add(work_sample(ts += 1000, IDLE_SEC - 10 + i * 2));  // turns idle

  auto r = recorder();
  for (size_t i = 0; i < samples.size(); i += 7) {  // drained a few at a time, pushed on the way
    host_.add_samples({samples.begin() + static_cast<long>(i),
                       samples.begin() + static_cast<long>(std::min(i + 7, samples.size()))});
    ASSERT_TRUE(r->collect());
    ASSERT_TRUE(r->push(device));
  }
  const Json want = kept_once_per_start(reference_segments(samples, "code"));
  ASSERT_GE(want.size(), 5u) << want.dump();
  ASSERT_EQ(want.back()["state"], "idle") << "the last run turns idle: " << want.dump();
  ASSERT_EQ(want[want.size() - 2]["state"], "work") << want.dump();
  EXPECT_EQ(stored(), want);
}

}  // namespace
}  // namespace kelvora::session
