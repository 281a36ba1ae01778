// The controller keeps the link through faults of the auth server: a token
// that expires while no refresh gets through, and a start-up before the
// network is up. Only an answer that says the sign-in is gone unlinks.
#include <gtest/gtest.h>

#include "controller_fixture.hpp"
#include "samples.hpp"

namespace kelvora::testing {
namespace {

constexpr const char* TOKEN_PATH = "/auth/v1/token";

class LinkFaultsTest : public ControllerTest {
 protected:
  // The stored access token has expired by the computer's clock (the
  // server's own copy is still good): only a refresh makes it usable.
  void expire_stored_token() {
    Json record = Json::parse(*backend_->auth_store->get("kelvora-desktop-auth"));
    record["expires_at"] = clock_->now_ms() / 1000 - 1;
    ASSERT_TRUE(backend_->auth_store->set("kelvora-desktop-auth", record.dump()));
  }
};

TEST_F(LinkFaultsTest, ATokenExpiringWhileTheAuthServerIsDownKeepsTheLinkAndTheRecorder) {
  start_and_pair();
  start_recording();
  const std::string device = device_id();
  expire_stored_token();
  backend_->fail_next(TOKEN_PATH, 503, 1000);
  backend_->dev("DELETE", "/dev/v1/requests");
  host_.add_samples({work_sample(clock_->now_ms())});
  until_polled();
  ticks(12);  // two more polls' worth of waiting

  EXPECT_EQ(device_id(), device);
  EXPECT_TRUE(recording());
  EXPECT_TRUE(state().linkedError);  // a passing failure: "No connection" or "Could not send"
  EXPECT_FALSE(state().signedOutNotice);
  EXPECT_TRUE(backend_->auth_store->get("kelvora-desktop-auth"));
  EXPECT_EQ(backend_->requests_to(POLL_PATH), 0) << "no poll goes out with the key as bearer";
  EXPECT_EQ(host_.count("stop_tracking"), 0);

  backend_->clear_faults();
  // A 503 is held for the refresh's failure memory; the first poll after it gets through.
  ticks(static_cast<int>(common::REFRESH_FAILURE_MEMORY.count()) + 6);
  EXPECT_FALSE(state().linkedError);
  EXPECT_TRUE(recording());
  EXPECT_GT(backend_->requests_to(POLL_PATH), 0);
  EXPECT_EQ(state().recorder->pushFrom(), 0u);  // the first push carried everything so far
  EXPECT_FALSE(backend_->stored_segments(recorded_id()).empty());
}

TEST_F(LinkFaultsTest, AStartUpBeforeTheNetworkIsUpStaysLinked) {
  start_and_pair();
  const std::string device = device_id();
  expire_stored_token();
  backend_->drop_next(TOKEN_PATH, 1000);
  backend_->dev("DELETE", "/dev/v1/requests");
  make_controller();  // the program starts again, at login
  controller_->start();
  ticks(3);
  EXPECT_EQ(device_id(), device);
  EXPECT_TRUE(backend_->auth_store->get("kelvora-desktop-auth"));
  EXPECT_EQ(backend_->requests_to("/functions/v1/pair_device"), 0) << "no new code asked for";
  EXPECT_FALSE(state().signedOutNotice);

  backend_->clear_faults();
  const std::string session = backend_->start_session(EMAIL, "code", 10).value("id", "");
  ticks(6);
  EXPECT_EQ(recorded_id(), session);
  EXPECT_FALSE(state().linkedError);
}

TEST_F(LinkFaultsTest, AnAnswerThatTheSignInIsGoneStillSignsOut) {
  start_and_pair();
  expire_stored_token();
  backend_->fail_next(TOKEN_PATH, 400, 1000, "refresh_token_not_found");
  until_polled();
  EXPECT_FALSE(link::isLinked(*backend_->device_store));
  EXPECT_EQ(state().signedOutNotice, std::string(session::TEXT_SIGNED_OUT));
}

}  // namespace
}  // namespace kelvora::testing
