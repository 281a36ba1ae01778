// Procedure calls and the profile read over the fake transport: headers,
// results, errors and the GET retries.
#include <gtest/gtest.h>

#include "client_fixture.hpp"

namespace kelvora::link::testing {
namespace {

using DbCallsTest = ClientTest;
constexpr const char* RPC_URL = "/rest/v1/rpc/desktop_poll";
constexpr const char* PROFILE_URL = "/rest/v1/profiles";

TEST_F(DbCallsTest, RpcWireFormWithAndWithoutSession) {
  http_->on(RPC_URL, [](const HttpRequest&) {
    return json_answer(200, {{"server_now", "x"}, {"session", nullptr}});
  });
  create();
  for (bool signed_in : {false, true}) {
    SCOPED_TRACE(signed_in);
    if (signed_in) store_session(600'000);
    auto result = client_->rpc("desktop_poll", {{"p_device", "dev-1"}});
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(status_of(result), 200);
    EXPECT_EQ(data_of(result)["server_now"], "x");
    const auto sent = http_->sent_to(RPC_URL).back();
    EXPECT_EQ(sent.request.method, "POST");
    EXPECT_EQ(sent.request.url, std::string(BASE) + RPC_URL);
    EXPECT_EQ(sent.request.body, R"({"p_device":"dev-1"})");
    EXPECT_EQ(header_of(sent, "apikey"), KEY);
    EXPECT_EQ(header_of(sent, "Authorization"),
              signed_in ? "Bearer access-old" : "Bearer " + std::string(KEY));
    EXPECT_EQ(header_of(sent, "Content-Type"), "application/json");
    EXPECT_EQ(header_of(sent, "Content-Profile"), "public");
    EXPECT_EQ(header_of(sent, "X-Client-Info"), "kelvora-desktop/0.1.2 (linux)");
    EXPECT_FALSE(header_of(sent, "Accept"));
    EXPECT_FALSE(header_of(sent, "Prefer"));
  }
}

TEST_F(DbCallsTest, RpcResultsAndErrors) {
  struct Case {
    const char* name;
    HttpResult answer;
    Json data;
    std::optional<DbError> error;
    int status;
  };
  const Case cases[] = {
      {"void function", answer(204, "", {}, "No Content"), nullptr, std::nullopt, 204},
      {"json result", json_answer(200, Json::array({1, 2})), Json::array({1, 2}), std::nullopt,
       200},
      {"error body",
       json_answer(400, {{"code", "P0002"},
                         {"message", "unknown device"},
                         {"details", nullptr},
                         {"hint", "pair"}}),
       nullptr, DbError{"P0002", "unknown device", "", "pair"}, 400},
      {"text error", answer(502, "upstream gone", {}, "Bad Gateway"), nullptr,
       DbError{"", "upstream gone", "", ""}, 502},
      {"no answer", no_answer(), nullptr, DbError{"", "ConnectError: Connection refused", "", ""},
       0},
      {"2xx not json", answer(200, "<html>"), nullptr,
       DbError{"", "The database answered with a body that is not JSON", "", ""}, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    http_ = std::make_shared<FakeHttp>(clock_);
    http_->on(RPC_URL, [&c](const HttpRequest&) { return c.answer; });
    create();
    auto result = client_->rpc("desktop_poll", {{"p_device", "d"}});
    EXPECT_EQ(data_of(result), c.data);
    EXPECT_EQ(status_of(result), c.status);
    ASSERT_EQ(!result.ok(), c.error.has_value());
    if (c.error) {
      EXPECT_EQ(result.error().code, c.error->code);
      EXPECT_EQ(result.error().message, c.error->message);
      EXPECT_EQ(result.error().details, c.error->details);
      EXPECT_EQ(result.error().hint, c.error->hint);
    }
  }
}

TEST_F(DbCallsTest, RpcIsNeverRetried) {
  for (HttpResult a : {answer(503, "", {{"Retry-After", "1"}}), answer(520, ""), no_answer()}) {
    http_ = std::make_shared<FakeHttp>(clock_);
    http_->on(RPC_URL, [a](const HttpRequest&) { return a; });
    create();
    EXPECT_FALSE(client_->rpc("desktop_poll", {}).ok());
    EXPECT_EQ(http_->sent().size(), 1u);
    EXPECT_EQ(clock_->slept_ms(), 0);
  }
}

TEST_F(DbCallsTest, RpcRefusesNamesThatWouldChangeThePath) {
  create();
  for (const char* name : {"", "../auth/v1/logout", "a?b=c", "x/y", "name with blank"}) {
    EXPECT_FALSE(client_->rpc(name, {}).ok()) << name;
  }
  EXPECT_TRUE(http_->sent().empty());
}

TEST_F(DbCallsTest, ProfileReadWireFormAndRowCounts) {
  struct Case {
    Json rows;
    Json data;
    const char* code;
    int status;
  };
  const Case cases[] = {
      {Json::array(), nullptr, nullptr, 200},
      {Json::array({{{"username", "ada"}}}), {{"username", "ada"}}, nullptr, 200},
      {Json::array({{{"username", "a"}}, {{"username", "b"}}}), nullptr, "PGRST116", 406},
      // A row that is not an object is no profile, whatever it holds.
      {Json::array({Json::array()}), nullptr, "", 200},
      {Json::array({5}), nullptr, "", 200},
      {Json::array({"ada"}), nullptr, "", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows.dump());
    http_ = std::make_shared<FakeHttp>(clock_);
    http_->on(PROFILE_URL, [&c](const HttpRequest&) { return json_answer(200, c.rows); });
    create();
    auto result = client_->read_profile("user-1");
    EXPECT_EQ(data_of(result), c.data);
    EXPECT_EQ(status_of(result), c.status);
    ASSERT_EQ(!result.ok(), c.code != nullptr);
    if (c.code && *c.code) {
      EXPECT_EQ(result.error().code, c.code);
      EXPECT_EQ(result.error().message, "JSON object requested, multiple (or no) rows returned");
    }
    const auto sent = http_->sent_to(PROFILE_URL);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].request.method, "GET");
    EXPECT_EQ(sent[0].request.url,
              std::string(BASE) + "/rest/v1/profiles?select=username&id=eq.user-1");
    EXPECT_EQ(header_of(sent[0], "Accept-Profile"), "public");
    EXPECT_FALSE(header_of(sent[0], "Accept"));
    EXPECT_FALSE(header_of(sent[0], "Prefer"));
    EXPECT_FALSE(header_of(sent[0], "X-Retry-Count"));
  }
}

TEST_F(DbCallsTest, ProfileIdIsEncodedIntoTheQuery) {
  http_->on(PROFILE_URL, [](const HttpRequest&) { return json_answer(200, Json::array()); });
  create();
  (void)client_->read_profile("a&select=*,x=eq.1 ü");
  EXPECT_EQ(http_->sent()[0].request.url,
            std::string(BASE) +
                "/rest/v1/profiles?select=username&id=eq.a%26select%3D%2A%2Cx%3Deq.1%20%C3%BC");
}

TEST_F(DbCallsTest, GetAnswered503WithRetryAfterIsSentAgainAfterThatManySeconds) {
  int calls = 0;
  http_->on(PROFILE_URL, [&](const HttpRequest&) {
    if (calls++ == 0) return answer(503, "busy", {{"Retry-After", "2"}});
    return json_answer(200, Json::array());
  });
  create();
  const int64_t start = clock_->now_ms();
  auto result = client_->read_profile("user-1");
  EXPECT_TRUE(result.ok());
  const auto sent = http_->sent_to(PROFILE_URL);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].at_ms - start, 2'000);
  EXPECT_EQ(header_of(sent[1], "X-Retry-Count"), "1");
}

TEST_F(DbCallsTest, GetRetriesAtMostThreeTimesWithGrowingWaits) {
  for (HttpResult a : {answer(503, ""), answer(520, ""), no_answer()}) {
    http_ = std::make_shared<FakeHttp>(clock_);
    http_->on(PROFILE_URL, [a](const HttpRequest&) { return a; });
    create();
    const int64_t start = clock_->now_ms();
    auto result = client_->read_profile("user-1");
    EXPECT_FALSE(result.ok());
    const auto sent = http_->sent_to(PROFILE_URL);
    ASSERT_EQ(sent.size(), 4u);
    std::vector<int64_t> offsets;
    std::vector<std::string> counts;
    for (const auto& s : sent) {
      offsets.push_back(s.at_ms - start);
      counts.push_back(header_of(s, "X-Retry-Count").value_or("-"));
    }
    EXPECT_EQ(offsets, (std::vector<int64_t>{0, 1'000, 3'000, 7'000}));
    EXPECT_EQ(counts, (std::vector<std::string>{"-", "1", "2", "3"}));
    clock_->set(1'700'000'000'000);
  }
}

TEST_F(DbCallsTest, GetIsNotRetriedForOtherStatuses) {
  for (int status : {500, 502, 504, 404}) {
    http_ = std::make_shared<FakeHttp>(clock_);
    http_->on(PROFILE_URL, [status](const HttpRequest&) { return answer(status, ""); });
    create();
    (void)client_->read_profile("user-1");
    EXPECT_EQ(http_->sent().size(), 1u) << status;
  }
}

TEST(GetRetryDelay, RetryAfterAndBackoff) {
  struct Case {
    int retry;
    std::optional<std::string> retry_after;
    int64_t ms;
  };
  const Case cases[] = {
      {1, std::nullopt, 1'000},
      {2, std::nullopt, 2'000},
      {3, std::nullopt, 4'000},
      {6, std::nullopt, 30'000},
      {1, "2", 2'000},
      {1, " 5 seconds", 5'000},
      {1, "1.9", 1'000},
      {1, "-3", 0},
      {1, "soon", 0},
      {1, "", 0},
      {1, "99999999999999999999", 30'000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(get_retry_delay_ms(c.retry, c.retry_after), c.ms)
        << c.retry << " " << c.retry_after.value_or("(none)");
  }
}

}  // namespace
}  // namespace kelvora::link::testing
