// The refresh under network faults: what keeps the sign-in, what ends it,
// how long a failure is held, and one refresh at a time across the ticker.
#include <gtest/gtest.h>

#include "client_fixture.hpp"

namespace kelvora::link::testing {
namespace {

using RefreshFaultsTest = ClientTest;

HttpResult timed_out() {
  return common::failure(TransportFailure{"TimeoutError", "Operation timed out", true});
}

TEST_F(RefreshFaultsTest, PassingFailuresKeepTheSignInAndOnlyGoneAnswersEndIt) {
  struct Case {
    const char* what;
    std::function<HttpResult()> answer;
    bool waiting;  // the sign-in is kept and the caller waits for a token
  };
  const Case cases[] = {
      {"no connection", [] { return no_answer(); }, true},
      {"time-out", [] { return timed_out(); }, true},
      {"503", [] { return answer(503, "", {}, "Service Unavailable"); }, true},
      {"429",
       [] {
         return json_answer(429, {{"code", "over_request_rate_limit"}, {"message", "slow down"}});
       },
       true},
      {"refresh_token_not_found",
       [] {
         return json_answer(400, {{"code", "refresh_token_not_found"}, {"message", "gone"}});
       },
       false},
      {"refresh_token_already_used",
       [] {
         return json_answer(400, {{"code", "refresh_token_already_used"}, {"message", "used"}});
       },
       false},
      {"session_not_found",
       [] {
         return json_answer(400, {{"code", "session_not_found"}, {"message", "gone"}});
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    http_ = std::make_shared<FakeHttp>(clock_);
    store_ = std::make_shared<MemoryStore>();
    http_->on(TOKEN_URL, [&c](const HttpRequest&) { return c.answer(); });
    create();
    store_session(-1'000);  // expired: only a refresh can make it usable
    const SessionResult result = client_->getSession();
    EXPECT_FALSE(result.session());
    EXPECT_EQ(result.waiting(), c.waiting);
    EXPECT_EQ(result.signed_out(), !c.waiting);
    EXPECT_EQ(stored().has_value(), c.waiting);

    // While waiting, a database call is not sent with the key in place of a token.
    const size_t before = http_->sent_to("/rest/v1/").size();
    const DbResult polled = client_->rpc("desktop_poll", {{"p_device", "d"}});
    ASSERT_FALSE(polled.ok());
    if (c.waiting) {
      EXPECT_EQ(http_->sent_to("/rest/v1/").size(), before);
      EXPECT_EQ(status_of(polled), 0);
      EXPECT_EQ(polled.error().code, "");
    }
  }
}

TEST_F(RefreshFaultsTest, EachAttemptHasItsOwnShortLimitAndARetryFollowsATimeOut) {
  int calls = 0;
  http_->on(TOKEN_URL, [&](const HttpRequest&) {
    if (calls++ == 0) {
      clock_->advance(common::to_ms(
          common::REFRESH_ATTEMPT_TIME_LIMIT));  // the first attempt runs out its time
      return timed_out();
    }
    return json_answer(200, fresh_session());
  });
  create();
  store_session(-1'000);
  const int64_t start = clock_->mono_ms();
  const SessionResult result = client_->getSession();
  ASSERT_TRUE(result.session());
  const auto sent = http_->sent_to(TOKEN_URL);
  ASSERT_EQ(sent.size(), 2u);
  for (const auto& s : sent) EXPECT_EQ(s.request.time_limit, common::REFRESH_ATTEMPT_TIME_LIMIT);
  // The retry lands inside the server's 10 s reuse interval of the token.
  EXPECT_LT(sent[1].at_ms - sent[0].at_ms, 10'000);
  EXPECT_EQ(clock_->mono_ms() - start,
            common::to_ms(common::REFRESH_ATTEMPT_TIME_LIMIT + common::REFRESH_FIRST_BACKOFF));
}

TEST_F(RefreshFaultsTest, NoAnswerIsHeldBrieflyAnAnswerThatAsksToWaitAMinute) {
  struct Case {
    const char* what;
    std::function<HttpResult()> answer;
    std::chrono::milliseconds held;
  };
  const Case cases[] = {
      {"time-out", [] { return timed_out(); }, common::REFRESH_PASSING_FAILURE_MEMORY},
      {"no connection", [] { return no_answer(); }, common::REFRESH_PASSING_FAILURE_MEMORY},
      {"503", [] { return answer(503, "", {}, "Service Unavailable"); },
       common::REFRESH_FAILURE_MEMORY},
      {"429",
       [] {
         return json_answer(429, {{"code", "over_request_rate_limit"}});
       },
       common::REFRESH_FAILURE_MEMORY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool down = true;
    http_ = std::make_shared<FakeHttp>(clock_);
    store_ = std::make_shared<MemoryStore>();
    http_->on(TOKEN_URL, [&](const HttpRequest&) {
      return down ? c.answer() : json_answer(200, fresh_session());
    });
    create();
    store_session(-1'000);
    EXPECT_TRUE(client_->getSession().waiting());
    const size_t series = token_requests();

    clock_->advance(common::to_ms(c.held) - 1);
    EXPECT_TRUE(client_->getSession().waiting());
    EXPECT_EQ(token_requests(), series) << "held";

    down = false;
    clock_->advance(1);
    const SessionResult back = client_->getSession();
    ASSERT_TRUE(back.session());
    EXPECT_EQ(token_requests(), series + 1) << "tried again once the hold is over";
  }
}

TEST_F(RefreshFaultsTest, TheTickerUsesATokenThatARefreshJustStored) {
  // A 100 s token lifetime: every fresh token has three ticker periods left.
  http_->on(TOKEN_URL, [this](const HttpRequest&) {
    Json session = fresh_session();
    session["expires_in"] = 100;
    return json_answer(200, session);
  });
  create(/*visible=*/true);
  store_session(85'000);
  ASSERT_TRUE(client_->getSession().session());  // the engine thread's need
  ASSERT_EQ(token_requests(), 1u);
  client_->run_tick_if_due();  // the ticker's need, 0 ms later
  EXPECT_EQ(token_requests(), 1u);
  EXPECT_EQ(stored()->at("refresh_token"), "refresh-1");

  // Once the fresh moment has passed, the ticker renews as before.
  clock_->advance(common::to_ms(common::AUTO_REFRESH_INTERVAL));
  client_->run_tick_if_due();
  EXPECT_EQ(token_requests(), 2u);
}

TEST_F(RefreshFaultsTest, EveryRequestEndsWithinTheShortLimit) {
  token_route_issues_sessions();
  create();
  store_session(60'000);  // refreshed first
  (void)client_->rpc("desktop_poll", {{"p_device", "d"}});
  (void)client_->read_profile("user-1");
  (void)client_->invoke("pair_device", {{"action", "start"}});
  (void)client_->getUser();
  (void)client_->signOut();
  const auto sent = http_->sent();
  ASSERT_GE(sent.size(), 6u);
  for (const auto& s : sent) {
    SCOPED_TRACE(s.request.url);
    ASSERT_TRUE(s.request.time_limit);
    EXPECT_LE(*s.request.time_limit, common::ENGINE_REQUEST_TIME_LIMIT);
  }
}

TEST_F(RefreshFaultsTest, ARetrySeriesEndsEarlyWhenAskedTo) {
  http_->on(TOKEN_URL,
            [](const HttpRequest&) { return answer(503, "", {}, "Service Unavailable"); });
  bool action_waiting = false;
  BackendSettings settings{BASE, KEY, AddressPolicy::production, false,
                           [&] { return action_waiting; }};
  store_session(-1'000);
  http_->on("/rest/v1/profiles", [&](const HttpRequest&) {
    action_waiting = true;  // a user action arrives while the read is answered 503
    return answer(503, "", {}, "Service Unavailable");
  });
  auto created = BackendClient::create(settings, http_, store_,
                                       clock_);  // its start-up refresh: a full series
  ASSERT_TRUE(created);
  const size_t series = token_requests();
  EXPECT_GT(series, 3u);
  store_session(3'600'000, "refresh-2");
  (void)(*created)->read_profile("user-1");
  EXPECT_EQ(http_->sent_to("/rest/v1/profiles").size(), 1u) << "no retry once an action waits";
  store_session(-1'000, "refresh-3");
  EXPECT_TRUE((*created)->getSession().waiting());
  EXPECT_EQ(token_requests(), series + 1) << "one attempt, no retries";
}

TEST_F(RefreshFaultsTest, ATokenTheDatabaseRefusesIsRefreshedOnceAndTheCallSentAgain) {
  struct Case {
    const char* code;           // the database's refusal
    HttpResult refresh_answer;  // what the auth server says to the refresh
    bool ok;                    // the call succeeds in the end
    const char* result_code;    // else the code the caller sees
  };
  const Case cases[] = {
      {"PGRST301", json_answer(200, Json()), true, ""},
      {"PGRST303", json_answer(200, Json()), true, ""},
      {"PGRST303", json_answer(400, {{"code", "session_not_found"}, {"message", "gone"}}), false,
       "PGRST303"},
      {"PGRST301", answer(503, "", {}, "Service Unavailable"), false, ""},  // waits: no sign-out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " then " + std::to_string(c.refresh_answer->status));
    http_ = std::make_shared<FakeHttp>(clock_);
    store_ = std::make_shared<MemoryStore>();
    const bool refresh_works = c.refresh_answer->status == 200;
    http_->on(TOKEN_URL, [&, refresh_works](const HttpRequest&) {
      return refresh_works ? json_answer(200, fresh_session()) : c.refresh_answer;
    });
    http_->on("/rest/v1/rpc/desktop_poll", [&](const HttpRequest& r) {
      if (find_header(r.headers, "Authorization") != "Bearer access-old")
        return json_answer(200, {{"ok", true}});
      return json_answer(
          401,
          {{"code", c.code}, {"message", "JWT expired"}, {"details", nullptr}, {"hint", nullptr}},
          {{"WWW-Authenticate", "Bearer error=\"invalid_token\""}});
    });
    create();
    store_session(600'000);  // valid by this computer's clock, not by the server's
    const DbResult result = client_->rpc("desktop_poll", {{"p_device", "d"}});
    EXPECT_EQ(result.ok(), c.ok);
    EXPECT_GE(http_->sent_to(TOKEN_URL).size(), 1u);
    const auto polls = http_->sent_to("/rest/v1/rpc/desktop_poll");
    ASSERT_EQ(polls.size(), c.ok ? 2u : 1u);
    if (c.ok) {
      EXPECT_EQ(header_of(polls[1], "Authorization"), "Bearer access-" + std::to_string(issued_));
    } else {
      EXPECT_EQ(result.error().code, c.result_code);
    }
  }
}

TEST_F(RefreshFaultsTest, OtherRefusalsAreNotRetried) {
  token_route_issues_sessions();
  http_->on("/rest/v1/rpc/desktop_poll", [](const HttpRequest&) {
    return json_answer(403, {{"code", "42501"}, {"message", "permission denied"}});
  });
  create();
  store_session(600'000);
  EXPECT_EQ(client_->rpc("desktop_poll", {{"p_device", "d"}}).error().code, "42501");
  EXPECT_EQ(http_->sent_to("/rest/v1/rpc/desktop_poll").size(), 1u);
  EXPECT_EQ(token_requests(), 0u);
}

}  // namespace
}  // namespace kelvora::link::testing
