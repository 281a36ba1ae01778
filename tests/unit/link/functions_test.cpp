// Function calls over the fake transport: headers, decoding, error kinds.
#include <gtest/gtest.h>

#include "client_fixture.hpp"

namespace kelvora::link::testing {
namespace {

using FunctionsTest = ClientTest;
constexpr const char* PAIR_URL = "/functions/v1/pair_device";

TEST_F(FunctionsTest, KeyIsNeverABearerTokenForFunctions) {
  http_->on(PAIR_URL, [](const HttpRequest&) { return json_answer(200, {{"status", "pending"}}); });
  create();
  for (bool signed_in : {false, true}) {
    SCOPED_TRACE(signed_in);
    if (signed_in) store_session(600'000);
    auto result =
        client_->invoke("pair_device", {{"action", "poll"}, {"code", "ABCD1234"}, {"secret", "s"}});
    ASSERT_TRUE(result.ok());
    const auto sent = http_->sent_to(PAIR_URL).back();
    EXPECT_EQ(sent.request.method, "POST");
    EXPECT_EQ(sent.request.url, std::string(BASE) + PAIR_URL);
    EXPECT_EQ(sent.request.body, R"({"action":"poll","code":"ABCD1234","secret":"s"})");
    EXPECT_EQ(header_of(sent, "apikey"), KEY);
    EXPECT_EQ(header_of(sent, "Authorization"),
              signed_in ? std::optional<std::string>("Bearer access-old") : std::nullopt);
    EXPECT_EQ(header_of(sent, "Content-Type"), "application/json");
  }
}

TEST_F(FunctionsTest, AnswersAndErrorKinds) {
  struct Case {
    const char* name;
    HttpResult answer;
    Json data;
    std::optional<FunctionErrorKind> kind;
    const char* message;
    int status;
  };
  const Case cases[] = {
      {"json",
       answer(200, R"({"code":"ABCD1234"})",
              {{"Content-Type", " Application/JSON ; charset=utf-8"}}),
       {{"code", "ABCD1234"}},
       std::nullopt,
       nullptr,
       0},
      {"text", answer(200, "hello", {{"Content-Type", "text/plain"}}), "hello", std::nullopt,
       nullptr, 0},
      {"no content type", answer(200, R"({"a":1})"), R"({"a":1})", std::nullopt, nullptr, 0},
      {"empty json", answer(200, "", {{"Content-Type", "application/json"}}), nullptr, std::nullopt,
       nullptr, 0},
      {"no answer", no_answer(), nullptr, FunctionErrorKind::fetch,
       "Failed to send a request to the Edge Function", 0},
      {"relay", answer(502, "relay down", {{"x-relay-error", "true"}}), nullptr,
       FunctionErrorKind::relay, "Relay Error invoking the Edge Function", 502},
      {"relay on 200", answer(200, "odd", {{"X-Relay-Error", "true"}}), nullptr,
       FunctionErrorKind::relay, "Relay Error invoking the Edge Function", 200},
      {"http", json_answer(500, {{"error", "boom"}}), nullptr, FunctionErrorKind::http,
       "Edge Function returned a non-2xx status code", 500},
      {"relay header false", answer(404, "nope", {{"x-relay-error", "false"}}), nullptr,
       FunctionErrorKind::http, "Edge Function returned a non-2xx status code", 404},
      {"bad json", answer(200, "{oops", {{"Content-Type", "application/json"}}), nullptr,
       FunctionErrorKind::decode, "Edge Function returned a body that is not valid JSON", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    http_ = std::make_shared<FakeHttp>(clock_);
    http_->on(PAIR_URL, [&c](const HttpRequest&) { return c.answer; });
    create();
    auto result = client_->invoke("pair_device", {{"action", "start"}});
    EXPECT_EQ(data_of(result), c.data);
    ASSERT_EQ(!result.ok(), c.kind.has_value());
    if (!c.kind) continue;
    EXPECT_EQ(result.error().kind, *c.kind);
    EXPECT_EQ(result.error().message, c.message);
    EXPECT_EQ(result.error().status, c.status);
    if (c.answer.ok()) {
      EXPECT_EQ(result.error().body, c.answer->body);  // the answer stays attached
    }
    EXPECT_EQ(http_->sent().size(), 1u);  // never retried
  }
}

}  // namespace
}  // namespace kelvora::link::testing
