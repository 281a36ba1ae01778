// The controller's transitions against the local backend stand-in, with the
// screens it draws at each step.
#include "session/controller.hpp"

#include <gtest/gtest.h>

#include "controller_fixture.hpp"
#include "link/device_link.hpp"
#include "samples.hpp"

namespace kelvora::session {
namespace {

using kelvora::testing::ControllerTest;
using kelvora::testing::distract_sample;
using kelvora::testing::POLL_PATH;
using kelvora::testing::PUSH_PATH;
using kelvora::testing::work_sample;
using Calls = std::vector<std::string>;

TEST_F(ControllerTest, StartUpUnlinkedShowsACodeAndPairingLinksWithLaunchAtLoginOn) {
  controller_->start();
  EXPECT_EQ(host_.calls(),
            (Calls{"device_info", "is_enabled", "login_item_hint", "accessibility_enabled"}));
  ASSERT_TRUE(state().pairing);
  EXPECT_TRUE(shows("Link this computer"));
  EXPECT_TRUE(shows(screens::formatPairingCode(state().pairing->code)));
  EXPECT_TRUE(shows("Code expires in"));
  EXPECT_EQ(state().autostartEnabled, false);

  tick();  // not approved yet: polled, nothing changes
  EXPECT_FALSE(link::isLinked(*backend_->device_store));
  EXPECT_FALSE(state().pairingError);

  ASSERT_EQ(backend_->approve(state().pairing->code, EMAIL, "ana").status, 200);
  host_.forget_calls();
  tick();
  EXPECT_TRUE(link::isLinked(*backend_->device_store));
  EXPECT_EQ(host_.calls(), (Calls{"enable", "is_enabled"}));
  EXPECT_TRUE(host_.autostart());
  EXPECT_EQ(state().autostartEnabled, true);
  EXPECT_FALSE(state().pairing);
  EXPECT_EQ(state().accountLabel, "@ana");
  EXPECT_TRUE(shows("Linked to @ana"));
  EXPECT_TRUE(shows("Waiting for a session"));
  EXPECT_TRUE(shows("Open at login"));
  EXPECT_EQ(backend_->requests_to(POLL_PATH), 1) << "polled in the pairing tick";
}

// A computer whose clock is two hours ahead of the server's: the code lives
// as long as the server gave it, counted on this computer's own clock.
TEST_F(ControllerTest, ACodeLastsItsLifetimeWhateverTheWallClockSays) {
  clock_->step_wall(7'200'000);
  controller_->start();
  ASSERT_TRUE(state().pairing);
  const std::string code = state().pairing->code;
  EXPECT_TRUE(shows("Code expires in 9:") || shows("Code expires in 10:")) << screen();
  ticks(5);
  EXPECT_EQ(state().pairing->code, code) << "replaced as if expired";
  EXPECT_EQ(backend_->requests_to("/functions/v1/pair_device"), 6) << "one start, five polls";
  ASSERT_EQ(backend_->approve(code, EMAIL, "ana").status, 200);
  tick();
  EXPECT_TRUE(link::isLinked(*backend_->device_store)) << screen();
}

TEST_F(ControllerTest, APairingWithARunningSessionRecordsInTheSameTick) {
  controller_->start();
  const std::string code = state().pairing->code;
  ASSERT_EQ(backend_->approve(code, EMAIL).status, 200);
  backend_->start_session(EMAIL);
  tick();
  EXPECT_TRUE(recording());
  EXPECT_EQ(host_.calls_but_drains(),
            (Calls{"device_info", "is_enabled", "login_item_hint", "accessibility_enabled",
                   "enable", "is_enabled", "start_tracking"}));
  EXPECT_EQ(state().accountLabel, EMAIL) << "no username: the e-mail address";
  EXPECT_TRUE(shows("In a session"));
  EXPECT_TRUE(shows("Starting..."));
}

TEST_F(ControllerTest, ASessionIsRecordedPushedAndStoppedWhenItEnds) {
  start_and_pair();
  const std::string id = start_recording();
  EXPECT_EQ(host_.count("start_tracking"), 1);
  EXPECT_TRUE(shows("In a session"));
  EXPECT_TRUE(shows("25:00 left") || shows("24:59 left")) << screen();

  for (int i = 0; i < 12; ++i) {
    host_.add_samples(
        {(i < 6 ? work_sample(clock_->now_ms()) : distract_sample(clock_->now_ms()))});
    tick();
  }
  EXPECT_TRUE(shows("Distracted")) << screen();
  EXPECT_TRUE(shows("Now: Chrome (www.youtube.com). Seen only here."));
  const int pushes = backend_->requests_to(PUSH_PATH);
  EXPECT_GE(pushes, 2);
  EXPECT_LE(pushes, 4) << "one push every five seconds";

  host_.add_samples({distract_sample(clock_->now_ms())});
  backend_->end_session(id);
  host_.forget_calls();
  until_polled();
  EXPECT_FALSE(recording());
  EXPECT_EQ(host_.calls_but_drains(), (Calls{"stop_tracking"}));
  EXPECT_EQ(host_.calls().front(), "drain_samples") << "a final collect before the sampler stops";
  EXPECT_TRUE(shows("Waiting for a session"));
  const Json stored = backend_->stored_segments(id);
  ASSERT_EQ(stored.size(), 2u) << stored.dump();
  EXPECT_EQ(stored[0]["state"], "work");
  EXPECT_EQ(stored[1]["state"], "distract");
}

TEST_F(ControllerTest, ANewSessionIdStopsTheOldRecorderBeforeTheNewStarts) {
  start_and_pair();
  const std::string first = start_recording();
  host_.add_samples({work_sample(clock_->now_ms())});
  tick();
  backend_->end_session(first);
  const Json second = backend_->start_session(EMAIL, "writing");
  host_.forget_calls();
  until_polled();
  EXPECT_EQ(recorded_id(), second["id"].get<std::string>());
  EXPECT_EQ(state().recorder->session().profile, "writing");
  EXPECT_EQ(host_.calls_but_drains(), (Calls{"stop_tracking", "start_tracking"}));
  EXPECT_EQ(backend_->stored_segments(first).size(), 1u) << "the old recorder's final push";
}

TEST_F(ControllerTest, ARevokedDeviceGoesBackToPairingWithoutANotice) {
  start_and_pair();
  start_recording();
  ASSERT_EQ(
      backend_->dev("POST", "/dev/v1/devices/" + device_id() + "/revoke", Json::object()).status,
      200);
  host_.forget_calls();
  until_polled();
  EXPECT_FALSE(link::isLinked(*backend_->device_store));
  EXPECT_FALSE(recording());
  EXPECT_EQ(host_.calls_but_drains(), (Calls{"stop_tracking", "disable"}));
  EXPECT_FALSE(state().signedOutNotice);
  EXPECT_EQ(state().autostartEnabled, false);
  EXPECT_FALSE(backend_->client->getSession().session());
  ASSERT_TRUE(state().pairing) << "a new code at once";
  EXPECT_TRUE(shows("Link this computer"));
  EXPECT_FALSE(shows("signed out"));
}

// Ways the backend refuses this computer's sign-in on a poll.
enum class Refusal { account_signed_out, code_42501, code_pgrst301, code_pgrst303 };

class SignedOutTest : public ControllerTest, public ::testing::WithParamInterface<Refusal> {
 protected:
  void refuse() {
    switch (GetParam()) {
      case Refusal::account_signed_out:
        backend_->dev("POST", "/dev/v1/accounts/signout", Json{{"email", EMAIL}});
        break;
      case Refusal::code_42501:
        backend_->fail_next(POLL_PATH, 403, 1, "42501");
        break;
      case Refusal::code_pgrst301:
        // Refused again after the client renewed its token: the refusal stands.
        backend_->fail_next(POLL_PATH, 401, 2, "PGRST301");
        break;
      case Refusal::code_pgrst303:  // the newer servers' form
        backend_->fail_next(POLL_PATH, 401, 2, "PGRST303");
        break;
    }
  }
};

TEST_P(SignedOutTest, ShowsTheSignedOutNoticeUntilTheNextPairing) {
  start_and_pair();
  start_recording();
  refuse();
  host_.forget_calls();
  until_polled();
  backend_->clear_faults();
  EXPECT_FALSE(link::isLinked(*backend_->device_store));
  EXPECT_FALSE(recording());
  EXPECT_EQ(host_.calls_but_drains(), (Calls{"stop_tracking", "disable"}));
  EXPECT_EQ(state().signedOutNotice, std::string(TEXT_SIGNED_OUT));
  EXPECT_TRUE(shows(std::string(TEXT_SIGNED_OUT)));
  ASSERT_TRUE(state().pairing);

  ASSERT_EQ(backend_->approve(state().pairing->code, EMAIL).status, 200);
  tick();
  EXPECT_TRUE(link::isLinked(*backend_->device_store));
  EXPECT_FALSE(state().signedOutNotice);
}

INSTANTIATE_TEST_SUITE_P(Refusals, SignedOutTest,
                         ::testing::Values(Refusal::account_signed_out, Refusal::code_42501,
                                           Refusal::code_pgrst301, Refusal::code_pgrst303),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                           switch (info.param) {
                             case Refusal::account_signed_out:
                               return std::string("AccountSignedOut");
                             case Refusal::code_42501:
                               return std::string("Code42501");
                             case Refusal::code_pgrst301:
                               return std::string("CodePGRST301");
                             case Refusal::code_pgrst303:
                               return std::string("CodePGRST303");
                           }
                           return std::string("Unknown");
                         });

TEST_F(ControllerTest, AFailedPollWhileSignedInKeepsRecording) {
  start_and_pair();
  start_recording();
  host_.add_samples({work_sample(clock_->now_ms())});
  backend_->drop_next(POLL_PATH, 2);  // libcurl sends once more on a reused connection
  until_polled();
  backend_->clear_faults();
  EXPECT_TRUE(recording());
  EXPECT_EQ(state().linkedError, std::string(TEXT_NO_CONNECTION));
  EXPECT_TRUE(shows(std::string(TEXT_NO_CONNECTION)));
  EXPECT_TRUE(link::isLinked(*backend_->device_store));

  const int drains = host_.count("drain_samples");
  host_.add_samples({work_sample(clock_->now_ms())});
  tick();
  EXPECT_EQ(host_.count("drain_samples"), drains + 1) << "collected every tick";
  EXPECT_EQ(state().recorder->segments().size(), 1u);

  until_polled();
  EXPECT_FALSE(state().linkedError);
  EXPECT_FALSE(shows(std::string(TEXT_NO_CONNECTION)));
}

TEST_F(ControllerTest, AFailedPushShowsItsTextUntilTheNextSuccessfulPoll) {
  start_and_pair();
  start_recording();
  host_.add_samples({work_sample(clock_->now_ms())});
  backend_->fail_next(PUSH_PATH, 500, 100);
  ticks(6);
  EXPECT_EQ(state().linkedError, std::string(TEXT_PUSH_FAILED));
  EXPECT_TRUE(shows(std::string(TEXT_PUSH_FAILED)));
  backend_->clear_faults();
  until_polled();
  EXPECT_FALSE(shows(std::string(TEXT_PUSH_FAILED)))
      << "cleared by the poll, pushed again after it";
}

TEST_F(ControllerTest, UnlinkingTellsTheHostToTurnOffWhatItSetUpForRecording) {
  start_and_pair();
  start_recording();
  controller_->unlinkComputer();
  EXPECT_EQ(host_.last_args("stop_tracking"), (Json{{"unlinked", true}}));
}

TEST_F(ControllerTest, UnlinkingDuringARecordingStopsWithoutAFinalPushAndPairsAnew) {
  start_and_pair();
  const std::string id = start_recording();
  host_.add_samples({work_sample(clock_->now_ms())});
  const std::string device = device_id();
  host_.forget_calls();
  const int pushes = backend_->requests_to(PUSH_PATH);
  const int starts = backend_->requests_to("/functions/v1/pair_device");
  controller_->unlinkComputer();

  EXPECT_EQ(host_.calls(), (Calls{"stop_tracking", "disable"}));
  EXPECT_EQ(backend_->requests_to(PUSH_PATH), pushes);
  EXPECT_EQ(backend_->requests_to("/rest/v1/rpc/unlink_device"), 1);
  EXPECT_EQ(backend_->requests_to("/auth/v1/logout"), 1);
  EXPECT_FALSE(backend_->client->getSession().session());
  const Json devices = backend_->dev("GET", "/dev/v1/devices").json();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0]["id"], device);
  EXPECT_FALSE(devices[0]["revoked_at"].is_null());
  EXPECT_FALSE(recording());
  EXPECT_FALSE(link::isLinked(*backend_->device_store));
  EXPECT_EQ(backend_->requests_to("/functions/v1/pair_device"), starts + 1) << "a new code request";
  ASSERT_TRUE(state().pairing);
  EXPECT_TRUE(shows(screens::formatPairingCode(state().pairing->code)));
  EXPECT_TRUE(backend_->stored_segments(id).empty());
}

TEST_F(ControllerTest, AFailedStartTrackingKeepsTheRecorderAndEndsTheTick) {
  start_and_pair();
  backend_->start_session(EMAIL);
  host_.fail("start_tracking", 1);
  const size_t drawn = trees_.size();
  until_polled();
  EXPECT_TRUE(recording());
  EXPECT_EQ(trees_.size(), drawn) << "the tick ended without drawing";
  ticks(7);
  EXPECT_EQ(host_.count("start_tracking"), 1) << "not repeated";
  EXPECT_TRUE(recording());
  EXPECT_TRUE(shows("In a session"));
}

TEST_F(ControllerTest, StartUpNeedsBothTheSignInAndTheDeviceId) {
  // Linked before, then restarted: signed in and linked, the label is loaded.
  start_and_pair("bo");
  host_.forget_calls();
  make_controller();
  controller_->start();
  EXPECT_TRUE(link::isLinked(*backend_->device_store));
  EXPECT_EQ(state().accountLabel, "@bo");
  EXPECT_TRUE(shows("Linked to @bo"));
  EXPECT_EQ(host_.calls(),
            (Calls{"device_info", "is_enabled", "login_item_hint", "accessibility_enabled"}));

  // Signed in but the device id is gone: signed out, a new code.
  link::writeDeviceId(*backend_->device_store, std::nullopt);
  make_controller();
  controller_->start();
  EXPECT_FALSE(backend_->client->getSession().session());
  EXPECT_TRUE(state().pairing);

  // A device id without a sign-in is removed.
  link::writeDeviceId(*backend_->device_store, "0b7c6d1e-0000-4000-8000-000000000001");
  make_controller();
  controller_->start();
  EXPECT_FALSE(link::isLinked(*backend_->device_store));
  EXPECT_TRUE(shows("Link this computer"));
}

TEST_F(ControllerTest, WithoutDeviceInfoNoCodeIsAskedForAndTheUnsupportedTextShows) {
  host_.fail("device_info");
  ::testing::internal::CaptureStderr();
  controller_->start();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(state().device, DeviceInfo{});
  EXPECT_EQ(backend_->requests_to("/functions/v1/pair_device"), 0);
  EXPECT_TRUE(shows(std::string(TEXT_NO_CODE)));
  EXPECT_TRUE(shows("..."));
  EXPECT_NE(log.find("pairing start This system is not supported."), std::string::npos) << log;

  const int64_t first = state().lastPairingStartAt;
  ticks(10);  // the first at once, the tenth 9 s later
  EXPECT_EQ(state().lastPairingStartAt, first) << "no attempt within 10 s";
  tick();
  EXPECT_EQ(state().lastPairingStartAt, first + common::to_ms(common::PAIRING_RETRY));
  EXPECT_EQ(backend_->requests_to("/functions/v1/pair_device"), 0);
}

TEST_F(ControllerTest, ToggleFollowsTheRememberedStateAndEnablesWhileUnknown) {
  controller_->toggleAutostart();
  EXPECT_EQ(host_.calls(), (Calls{"enable", "is_enabled"}));
  EXPECT_EQ(state().autostartEnabled, true);
  controller_->toggleAutostart();
  EXPECT_EQ(state().autostartEnabled, false);
  EXPECT_FALSE(host_.autostart());

  host_.fail("enable", 1);
  host_.fail("is_enabled", 1);
  ::testing::internal::CaptureStderr();
  controller_->toggleAutostart();
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("autostart"), std::string::npos);
  EXPECT_EQ(state().autostartEnabled, false) << "a failed read counts as off";
}

TEST_F(ControllerTest, WhatTheSamplerLacksShowsInOneLineWhileRecording) {
  const std::string notice = "To record the app in front, log out and in once.";
  host_.set_tracking_notice(notice);
  start_and_pair();
  tick();
  EXPECT_FALSE(shows(notice)) << "no line while nothing is recorded";
  const std::string id = start_recording();
  tick();
  EXPECT_TRUE(shows(notice)) << screen();
  host_.set_tracking_notice(Json());  // the source works now
  tick();
  EXPECT_FALSE(shows(notice)) << screen();
  host_.set_tracking_notice(Json(42));  // not a text: no line, no error
  tick();
  EXPECT_FALSE(shows("42")) << screen();
  host_.set_tracking_notice(notice);
  tick();
  backend_->end_session(id);
  until_polled();
  EXPECT_FALSE(shows(notice)) << screen();
}

}  // namespace
}  // namespace kelvora::session
