// verifyOtp, getUser and signOut over the fake transport.
#include <gtest/gtest.h>

#include "client_fixture.hpp"

namespace kelvora::link::testing {
namespace {

using AuthCallsTest = ClientTest;
constexpr const char* VERIFY_URL = "/auth/v1/verify";
constexpr const char* USER_URL = "/auth/v1/user";
constexpr const char* LOGOUT_URL = "/auth/v1/logout";

TEST_F(AuthCallsTest, VerifyOtpSendsTheHashAndStoresTheSessionInPlaceOfAnyOther) {
  http_->on(VERIFY_URL, [this](const HttpRequest&) { return json_answer(200, fresh_session()); });
  create();
  store_session(600'000, "refresh-previous");
  auto result = client_->verifyOtp("hash-123");
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->refresh_token, "refresh-1");
  EXPECT_EQ(result->user["id"], "user-1");
  EXPECT_EQ(stored()->at("refresh_token"), "refresh-1");
  EXPECT_EQ(stored()->at("expires_at"), 1'700'000'000 + 3600);

  auto sent = http_->sent_to(VERIFY_URL);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].request.method, "POST");
  EXPECT_EQ(sent[0].request.url, std::string(BASE) + VERIFY_URL);
  EXPECT_EQ(sent[0].request.body,
            R"({"token_hash":"hash-123","type":"magiclink","gotrue_meta_security":{}})");
  EXPECT_EQ(header_of(sent[0], "Authorization"), "Bearer " + std::string(KEY));
  EXPECT_EQ(header_of(sent[0], "Content-Type"), "application/json;charset=UTF-8");
}

// A server two hours behind this computer: its expires_at says the token
// expired long ago. The expiry counts from the answer's arrival instead.
TEST_F(AuthCallsTest, TheTokensExpiryCountsFromItsArrivalNotFromTheServersClock) {
  http_->on(VERIFY_URL, [this](const HttpRequest&) {
    Json session = fresh_session();
    session["expires_at"] = 1'700'000'000 - 7200 + 3600;
    return json_answer(200, session);
  });
  create();
  ASSERT_TRUE(client_->verifyOtp("hash-123").ok());
  EXPECT_EQ(stored()->at("expires_at"), 1'700'000'000 + 3600);
  // Valid for another hour: the next need asks for no refresh.
  token_route_issues_sessions();
  ASSERT_TRUE(client_->getSession().session());
  EXPECT_EQ(token_requests(), 0u);
}

TEST_F(AuthCallsTest, VerifyOtpFailuresStoreNothing) {
  struct Case {
    const char* name;
    HttpResult answer;
    int status;
    std::string code;
  };
  const Case cases[] = {
      {"used hash",
       json_answer(403, {{"code", "otp_expired"}, {"message", "Token has expired or is invalid"}},
                   {{"X-Supabase-Api-Version", "2024-01-01"}}),
       403, "otp_expired"},
      {"answer without a session", json_answer(200, {{"user", {{"id", "u"}}}}), 200,
       "unexpected_answer"},
      {"answer that is not JSON", answer(200, "<html>"), 200, "unexpected_answer"},
      {"no answer", no_answer(), 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    http_ = std::make_shared<FakeHttp>(clock_);
    store_ = std::make_shared<MemoryStore>();
    http_->on(VERIFY_URL, [&c](const HttpRequest&) { return c.answer; });
    create();
    auto result = client_->verifyOtp("hash");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().status, c.status);
    EXPECT_EQ(result.error().code, c.code);
    EXPECT_FALSE(stored());
  }
}

TEST_F(AuthCallsTest, GetUserWithoutSessionIsSessionMissingWithoutRequest) {
  create();
  auto result = client_->getUser();
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().session_missing);
  EXPECT_TRUE(http_->sent().empty());
}

TEST_F(AuthCallsTest, GetUserActsAsTheUserAndUnwrapsTheUserMember) {
  for (Json body : {Json{{"id", "user-1"}, {"email", "a@example.com"}},
                    Json{{"user", {{"id", "user-1"}, {"email", "a@example.com"}}}}}) {
    SCOPED_TRACE(body.dump());
    http_ = std::make_shared<FakeHttp>(clock_);
    http_->on(USER_URL, [body](const HttpRequest&) { return json_answer(200, body); });
    create();
    store_session(600'000);
    auto result = client_->getUser();
    ASSERT_TRUE(result.ok());
    EXPECT_EQ((*result)["email"], "a@example.com");
    auto sent = http_->sent_to(USER_URL);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].request.method, "GET");
    EXPECT_EQ(header_of(sent[0], "Authorization"), "Bearer access-old");
    EXPECT_FALSE(sent[0].request.body);
  }
}

TEST_F(AuthCallsTest, GetUserDeletesTheSessionOnlyWhenTheServerSaysItIsGone) {
  struct Case {
    HttpResult answer;
    bool kept;
  };
  const Case cases[] = {
      {json_answer(403, {{"code", "session_not_found"}, {"message", "Session not found"}},
                   {{"X-Supabase-Api-Version", "2024-01-01"}}),
       false},
      {json_answer(
           403, {{"code", 403}, {"error_code", "session_not_found"}, {"msg", "Session not found"}}),
       false},
      {json_answer(403, {{"code", 403}, {"error_code", "bad_jwt"}, {"msg", "invalid JWT"}}), true},
      {answer(502, "Bad Gateway"), true},
  };
  for (const auto& c : cases) {
    http_ = std::make_shared<FakeHttp>(clock_);
    http_->on(USER_URL, [&c](const HttpRequest&) { return c.answer; });
    create();
    store_session(600'000);
    auto result = client_->getUser();
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(stored().has_value(), c.kept);
  }
}

TEST_F(AuthCallsTest, SignOutWithoutSessionSendsNothing) {
  create();
  EXPECT_TRUE(client_->signOut().ok());
  EXPECT_TRUE(http_->sent().empty());
}

TEST_F(AuthCallsTest, SignOutDeletesTheRecordWhateverTheServerAnswers) {
  struct Case {
    int status;
    bool error;
  };
  for (Case c :
       {Case{204, false}, Case{401, false}, Case{403, false}, Case{404, false}, Case{500, true}}) {
    SCOPED_TRACE(c.status);
    http_ = std::make_shared<FakeHttp>(clock_);
    http_->on(LOGOUT_URL, [c](const HttpRequest&) { return answer(c.status, ""); });
    create();
    store_session(600'000);
    auto signed_out = client_->signOut();
    EXPECT_EQ(!signed_out.ok(), c.error);
    EXPECT_FALSE(stored());
    auto sent = http_->sent_to(LOGOUT_URL);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].request.url, std::string(BASE) + "/auth/v1/logout?scope=local");
    EXPECT_EQ(header_of(sent[0], "Authorization"), "Bearer access-old");
    EXPECT_FALSE(sent[0].request.body);
  }
}

TEST_F(AuthCallsTest, SignOutKeepsEverythingWhenTheSessionCannotBeLoaded) {
  http_->on(TOKEN_URL, [](const HttpRequest&) { return no_answer(); });
  create();
  store_session(-1'000);  // expired, and the refresh gets no answer
  auto signed_out = client_->signOut();
  ASSERT_FALSE(signed_out.ok());
  EXPECT_EQ(signed_out.error().status, 0);
  EXPECT_TRUE(stored());
  EXPECT_TRUE(http_->sent_to(LOGOUT_URL).empty());
}

}  // namespace
}  // namespace kelvora::link::testing
