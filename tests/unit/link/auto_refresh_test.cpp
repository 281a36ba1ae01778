// The auto-refresh ticker as the engine loop drives it.
#include <gtest/gtest.h>

#include "client_fixture.hpp"

namespace kelvora::link::testing {
namespace {

using AutoRefreshTest = ClientTest;

TEST_F(AutoRefreshTest, TickRefreshesOnlyWhenLessThanTwoMinutesAreLeft) {
  for (auto [ms_left, refreshes] : {std::pair<int64_t, bool>{119'999, true}, {120'000, false}}) {
    SCOPED_TRACE(ms_left);
    http_ = std::make_shared<FakeHttp>(clock_);
    store_ = std::make_shared<MemoryStore>();
    token_route_issues_sessions();
    // expires_at is whole seconds: put now just so that ms_left is exact
    clock_->set(1'700'000'000'000 + (1000 - ms_left % 1000) % 1000);
    ASSERT_TRUE(store_->set("kelvora-desktop-auth",
                            record("refresh-old", (clock_->now_ms() + ms_left) / 1000).dump()));
    ASSERT_EQ(session_from_record(*stored())->expires_at * 1000 - clock_->now_ms(), ms_left);
    create(/*visible=*/true);
    ASSERT_EQ(client_->next_tick_at(), clock_->mono_ms());  // the first tick is due at once
    client_->run_tick_if_due();
    EXPECT_EQ(token_requests(), refreshes ? 1u : 0u);
    EXPECT_EQ(client_->next_tick_at(), clock_->mono_ms() + 30'000);
  }
}

TEST_F(AutoRefreshTest, TicksComeEveryThirtySecondsAndNotBefore) {
  token_route_issues_sessions();
  create(true);
  store_session(200'000);  // 6 periods left: no refresh on the first ticks
  client_->run_tick_if_due();
  const int64_t next = *client_->next_tick_at();
  clock_->advance(29'999);
  client_->run_tick_if_due();
  EXPECT_EQ(client_->next_tick_at(), next);
  clock_->advance(1);
  client_->run_tick_if_due();
  EXPECT_EQ(client_->next_tick_at(), next + 30'000);
  // 200 s - 30 s = 170 s left; two ticks on (110 s left) the token is renewed.
  clock_->advance(60'000);
  client_->run_tick_if_due();
  EXPECT_EQ(token_requests(), 1u);
}

TEST_F(AutoRefreshTest, HiddenStopsTheTickerAndShownRestartsItWithStartUpWork) {
  token_route_issues_sessions();
  create(true);
  client_->set_visible(false);
  EXPECT_FALSE(client_->next_tick_at());
  clock_->advance(300'000);
  client_->run_tick_if_due();
  store_session(60'000);  // needs a refresh: done by the re-run start-up step
  EXPECT_EQ(token_requests(), 0u);
  client_->set_visible(true);
  EXPECT_EQ(token_requests(), 1u);
  EXPECT_EQ(client_->next_tick_at(), clock_->mono_ms());
}

TEST_F(AutoRefreshTest, TicksFollowTheMonotonicClockWhenTheWallClockStepsBack) {
  token_route_issues_sessions();
  create(true);
  store_session(200'000);
  client_->run_tick_if_due();
  const int64_t next = *client_->next_tick_at();
  clock_->step_wall(-600'000);  // the wall clock goes ten minutes back
  clock_->advance(30'000);
  client_->run_tick_if_due();
  EXPECT_EQ(client_->next_tick_at(), next + 30'000) << "the tick came 30 s later all the same";
}

TEST_F(AutoRefreshTest, TickWithoutSessionDoesNothing) {
  create(true);
  ::testing::internal::CaptureStderr();
  client_->run_tick_if_due();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(http_->sent().empty());
}

TEST_F(AutoRefreshTest, TickFailureIsLoggedWithTheFixedTextAndNoToken) {
  token_route_answers(503, {{"message", "unavailable"}});
  create(true);
  store_session(100'000, "refresh-secret-token");  // 3 periods left
  ::testing::internal::CaptureStderr();
  client_->run_tick_if_due();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.rfind("kelvora: link: warning: Auto refresh tick failed with error. This is likely "
                      "a transient error.",
                      0),
            0u)
      << log;
  EXPECT_EQ(log.find("refresh-secret-token"), std::string::npos);
  EXPECT_EQ(log.find("access-old"), std::string::npos);
  EXPECT_TRUE(stored());
}

}  // namespace
}  // namespace kelvora::link::testing
