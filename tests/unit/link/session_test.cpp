// getSession, the refresh algorithm and start-up initialisation, over the
// fake transport and a fake clock.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "client_fixture.hpp"

namespace kelvora::link::testing {
namespace {

using SessionTest = ClientTest;

TEST_F(SessionTest, RefreshesOnlyWhenLessThanNinetySecondsAreLeft) {
  struct Case {
    int64_t ms_left;
    bool refreshes;
  };
  for (Case c : {Case{89'000, true}, Case{90'000, false}, Case{91'000, false}}) {
    SCOPED_TRACE(c.ms_left);
    http_ = std::make_shared<FakeHttp>(clock_);
    store_ = std::make_shared<MemoryStore>();
    token_route_issues_sessions();
    create();
    store_session(c.ms_left);
    auto result = client_->getSession();
    ASSERT_TRUE(result.session());
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(token_requests(), c.refreshes ? 1u : 0u);
    EXPECT_EQ(result.session()->access_token,
              c.refreshes ? "access-" + std::to_string(issued_) : "access-old");
    EXPECT_EQ(stored()->at("access_token"), result.session()->access_token);
  }
}

TEST_F(SessionTest, RefreshRequestCarriesTheTokenAndTheKeyAsBearer) {
  token_route_issues_sessions();
  create();
  store_session(10'000, "refresh-abc");
  (void)client_->getSession();
  auto sent = http_->sent_to(TOKEN_URL);
  ASSERT_EQ(sent.size(), 1u);
  const auto& r = sent[0].request;
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.url, std::string(BASE) + TOKEN_URL);
  EXPECT_EQ(Json::parse(*r.body), Json({{"refresh_token", "refresh-abc"}}));
  EXPECT_EQ(header_of(sent[0], "Authorization"), "Bearer " + std::string(KEY));
  EXPECT_EQ(header_of(sent[0], "apikey"), KEY);
  EXPECT_EQ(header_of(sent[0], "X-Supabase-Api-Version"), "2024-01-01");
  EXPECT_EQ(header_of(sent[0], "Content-Type"), "application/json;charset=UTF-8");
  EXPECT_EQ(header_of(sent[0], "X-Client-Info"), "kelvora-desktop/0.1.2 (linux)");
}

TEST_F(SessionTest, StoredRecordsThatAreNotValid) {
  struct Case {
    std::string text;
    bool kept;
  };
  const Case cases[] = {
      {"not json {", true},
      {R"({"access_token":"a","refresh_token":"r"})", false},  // no expires_at
      {R"({"access_token":"a","expires_at":1})", false},
      {R"(["access_token","refresh_token","expires_at"])", false},
      {R"({"access_token":1,"refresh_token":"r","expires_at":1})", false},
      {"null", false},
  };
  create();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(store_->set("kelvora-desktop-auth", c.text));
    auto result = client_->getSession();
    EXPECT_FALSE(result.session());
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(store_->get("kelvora-desktop-auth").has_value(), c.kept);
  }
  EXPECT_TRUE(http_->sent().empty());
}

TEST_F(SessionTest, ExpiresAtIsFilledFromExpiresInRoundedToTheSecond) {
  struct Case {
    int64_t now_ms;
    int64_t expires_at;
  };
  for (Case c : {Case{1'700'000'000'499, 1'700'003'600}, Case{1'700'000'000'500, 1'700'003'601}}) {
    SCOPED_TRACE(c.now_ms);
    clock_->set(c.now_ms);
    store_ = std::make_shared<MemoryStore>();
    token_route_issues_sessions();
    create();
    store_session(1'000);
    auto result = client_->getSession();
    ASSERT_TRUE(result.session());
    EXPECT_EQ(result.session()->expires_at, c.expires_at);
    EXPECT_EQ(stored()->at("expires_at"), c.expires_at);
  }
}

TEST_F(SessionTest, RejectedRefreshKeepsAStillValidSessionAndDeletesAnExpiredOne) {
  token_route_answers(400,
                      {{"code", "refresh_token_not_found"}, {"message", "Invalid Refresh Token"}});
  create();

  store_session(60'000);  // still valid for a minute
  auto valid = client_->getSession();
  ASSERT_TRUE(valid.session());
  EXPECT_TRUE(valid.ok());
  EXPECT_EQ(valid.session()->access_token, "access-old");
  EXPECT_TRUE(stored());

  store_session(-1'000, "refresh-expired");  // already expired
  auto expired = client_->getSession();
  EXPECT_FALSE(expired.session());
  ASSERT_FALSE(expired.ok());
  EXPECT_EQ(expired.error().status, 400);
  EXPECT_FALSE(stored());
}

TEST_F(SessionTest, UnreachableServerKeepsTheRecordAndReportsTheRetryableError) {
  http_->on(TOKEN_URL, [](const HttpRequest&) { return no_answer(); });
  create();
  store_session(-1'000);
  auto result = client_->getSession();
  EXPECT_FALSE(result.session());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().status, 0);
  EXPECT_TRUE(is_retryable(result.error()));
  EXPECT_TRUE(stored());
}

TEST_F(SessionTest, FailedRefreshIsNotSentAgainWithTheSameTokenWithinAMinute) {
  token_route_answers(400, {{"code", "refresh_token_already_used"}, {"message", "used"}});
  create();
  store_session(30'000);
  (void)client_->getSession();
  ASSERT_EQ(token_requests(), 1u);

  clock_->advance(59'999);
  store_session(30'000);  // same refresh token, still due for refresh
  auto again = client_->getSession();
  EXPECT_EQ(token_requests(), 1u);
  EXPECT_TRUE(again.session());  // still valid: kept without error

  store_session(30'000, "refresh-other");  // another token is not held back
  (void)client_->getSession();
  EXPECT_EQ(token_requests(), 2u);

  clock_->advance(60'001);
  store_session(30'000);  // the first token once the minute has passed
  (void)client_->getSession();
  EXPECT_EQ(token_requests(), 3u);
}

TEST_F(SessionTest, RetryableFailuresAreRetriedWithDoublingWaitsWithinThirtySeconds) {
  http_->on(TOKEN_URL,
            [](const HttpRequest&) { return answer(503, "busy", {}, "Service Unavailable"); });
  create();
  store_session(-1'000);
  const int64_t start = clock_->now_ms();
  auto result = client_->getSession();
  std::vector<int64_t> offsets;
  for (auto& s : http_->sent_to(TOKEN_URL)) offsets.push_back(s.at_ms - start);
  EXPECT_EQ(offsets, (std::vector<int64_t>{0, 200, 600, 1'400, 3'000, 6'200, 12'600, 25'400}));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().status, 503);
  EXPECT_EQ(result.error().message, "Service Unavailable");
  EXPECT_TRUE(stored());  // a retryable failure never deletes
}

TEST_F(SessionTest, ARetryStartsOnlyWhileItWouldBeginBeforeThirtySeconds) {
  // The first attempt takes `first_ms`; the retry would start 200 ms after it.
  for (auto [first_ms, attempts] : {std::pair<int64_t, size_t>{29'799, 2}, {29'800, 1}}) {
    SCOPED_TRACE(first_ms);
    http_ = std::make_shared<FakeHttp>(clock_);
    store_ = std::make_shared<MemoryStore>();
    int calls = 0;
    http_->on(TOKEN_URL, [&, first_ms = first_ms](const HttpRequest&) {
      if (calls++ == 0) clock_->advance(first_ms);
      return answer(502, "");
    });
    create();
    store_session(-1'000);
    (void)client_->getSession();
    EXPECT_EQ(token_requests(), attempts);
  }
}

TEST_F(SessionTest, ErrorsThatAreNotRetryableAreSentOnce) {
  token_route_answers(
      400, {{"error", "invalid_grant"}, {"error_description", "Refresh Token Not Found"}});
  create();
  store_session(-1'000);
  auto result = client_->getSession();
  EXPECT_EQ(token_requests(), 1u);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "Refresh Token Not Found");
}

TEST_F(SessionTest, TwoCallersThatNeedARefreshCauseOneTokenRequest) {
  std::promise<void> release;
  auto released = release.get_future().share();
  http_->on(TOKEN_URL, [this, released](const HttpRequest&) {
    released.wait();
    return json_answer(200, fresh_session());
  });
  create();
  store_session(10'000);
  auto first = std::async(std::launch::async, [&] { return client_->getSession(); });
  // The second caller comes once the first one's request is out.
  for (int i = 0; i < 2'000 && token_requests() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto second = std::async(std::launch::async, [&] { return client_->getSession(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  release.set_value();
  auto a = first.get();
  auto b = second.get();
  EXPECT_EQ(token_requests(), 1u);
  ASSERT_TRUE(a.session() && b.session());
  EXPECT_EQ(a.session()->access_token, "access-1");
  EXPECT_EQ(b.session()->access_token, "access-1");
}

TEST_F(SessionTest, RefreshOverlappingASignOutOrANewSignInIsDiscarded) {
  struct Case {
    const char* name;
    std::optional<Json> meanwhile;  // what the record becomes during the refresh
  };
  const Case cases[] = {{"signed out", std::nullopt},
                        {"signed in anew", record("refresh-new", 1'800'000'000, "access-new")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    http_ = std::make_shared<FakeHttp>(clock_);
    store_ = std::make_shared<MemoryStore>();
    http_->on(TOKEN_URL, [this, &c](const HttpRequest&) {
      if (c.meanwhile) {
        EXPECT_TRUE(store_->set("kelvora-desktop-auth", c.meanwhile->dump()));
      } else {
        EXPECT_TRUE(store_->remove("kelvora-desktop-auth"));
      }
      return json_answer(200, fresh_session());
    });
    create();
    store_session(-1'000);
    auto result = client_->getSession();
    EXPECT_EQ(token_requests(), 1u);
    if (c.meanwhile) {
      ASSERT_TRUE(result.session());  // the new sign-in stands
      EXPECT_EQ(result.session()->access_token, "access-new");
      EXPECT_EQ(stored()->at("refresh_token"), "refresh-new");
    } else {
      EXPECT_FALSE(result.session());
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().status, 409);
      EXPECT_FALSE(stored());  // the dropped tokens were not written back
    }
  }
}

TEST_F(SessionTest, StartUpDeletesAnInvalidRecordAndRefreshesAnExpiringOne) {
  ASSERT_TRUE(store_->set("kelvora-desktop-auth", R"({"access_token":"a"})"));
  create();
  EXPECT_FALSE(store_->get("kelvora-desktop-auth"));
  EXPECT_TRUE(http_->sent().empty());

  store_ = std::make_shared<MemoryStore>();
  token_route_issues_sessions();
  store_session(60'000);
  create();
  EXPECT_EQ(token_requests(), 1u);
  EXPECT_EQ(stored()->at("access_token"), "access-1");
}

TEST_F(SessionTest, StartUpRefreshFailureIsLoggedWithoutTokensAndDropped) {
  token_route_answers(500, {{"message", "database unavailable"}});
  store_session(60'000, "refresh-secret-value");
  ::testing::internal::CaptureStderr();
  create();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("database unavailable"), std::string::npos);
  EXPECT_EQ(log.find("refresh-secret-value"), std::string::npos);
  EXPECT_EQ(log.find("access-old"), std::string::npos);
  EXPECT_TRUE(stored());
}

TEST_F(SessionTest, UnwritableStoreFallsBackToMemory) {
  class ReadOnlyStore final : public KeyValueStore {
   public:
    std::optional<std::string> get(const std::string&) override { return std::nullopt; }
    common::Result<void> set(const std::string&, const std::string&) override {
      return common::failure("read-only");
    }
    common::Result<void> remove(const std::string&) override {
      return common::failure("read-only");
    }
  };
  http_->on("/auth/v1/verify",
            [this](const HttpRequest&) { return json_answer(200, fresh_session()); });
  auto created = BackendClient::create({BASE, KEY, AddressPolicy::production, false}, http_,
                                       std::make_shared<ReadOnlyStore>(), clock_);
  ASSERT_TRUE(created);
  ASSERT_TRUE((*created)->verifyOtp("hash").ok());
  auto session = (*created)->getSession();
  ASSERT_TRUE(session.session());
  EXPECT_EQ(session.session()->access_token, "access-1");
}

}  // namespace
}  // namespace kelvora::link::testing
