// Addresses, the address policy and the auth server's error answers.
#include <gtest/gtest.h>

#include "link/auth_error.hpp"
#include "link/backend_address.hpp"

namespace kelvora::link {
namespace {

TEST(BackendAddress, DerivesTheThreeBases) {
  struct Case {
    const char* address;
    const char* base;
  };
  const Case cases[] = {
      {"https://abc.supabase.co", "https://abc.supabase.co/"},
      {"  https://abc.supabase.co/ \n", "https://abc.supabase.co/"},
      {"HTTPS://abc.supabase.co", "HTTPS://abc.supabase.co/"},
      {"http://127.0.0.1:54321", "http://127.0.0.1:54321/"},
  };
  for (const auto& c : cases) {
    auto e = derive_endpoints(c.address);
    ASSERT_TRUE(e) << c.address;
    EXPECT_EQ(e->base, c.base);
    EXPECT_EQ(e->auth, std::string(c.base) + "auth/v1");
    EXPECT_EQ(e->rest, std::string(c.base) + "rest/v1");
    EXPECT_EQ(e->functions, std::string(c.base) + "functions/v1");
  }
  for (const char* bad : {"", "abc.supabase.co", "ftp://abc.supabase.co", "https://", "http:/x"}) {
    EXPECT_FALSE(derive_endpoints(bad)) << bad;
  }
}

TEST(BackendAddress, PolicyAdmitsHostedSubdomainsAndTheDevelopmentBackendOnly) {
  struct Case {
    const char* base;
    bool production;
    bool tests;
  };
  const Case cases[] = {
      {"https://abc.supabase.co/", true, true},
      {"https://ABC.Supabase.CO/", true, true},
      {"https://a.b.supabase.co/", true, true},
      {"https://supabase.co/", false, false},
      {"https://abc.supabase.co.evil.example/", false, false},
      {"https://evilsupabase.co/", false, false},
      {"https://abc.supabase.co:8443/", false, false},
      {"https://user@abc.supabase.co/", false, false},
      {"http://abc.supabase.co/", false, false},
      {"http://127.0.0.1:54321/", true, true},
      {"http://127.0.0.1:54322/", false, true},
      {"http://127.0.0.1/", false, true},
      {"http://localhost:54321/", false, false},
      {"https://127.0.0.1:54321/", false, false},
      {"http://10.0.0.1:54321/", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(admits_base_address(c.base, AddressPolicy::production), c.production) << c.base;
    EXPECT_EQ(admits_base_address(c.base, AddressPolicy::allow_any_loopback_port), c.tests)
        << c.base;
  }
}

HttpResponse response(int status, std::string body, HttpHeaders headers = {},
                      std::string status_text = "") {
  return {status, std::move(status_text), std::move(headers), std::move(body)};
}

TEST(AuthErrorAnswer, MessageCodeAndStatus) {
  const HttpHeaders v2024 = {{"x-supabase-api-version", "2024-01-01"}};
  struct Case {
    const char* name;
    HttpResponse answer;
    std::string message;
    std::string code;
    int status;
    bool session_missing;
  };
  const Case cases[] = {
      {"old form",
       response(400, R"({"code":400,"error_code":"refresh_token_not_found","msg":"Invalid"})"),
       "Invalid", "refresh_token_not_found", 400, false},
      {"new form",
       response(400, R"({"code":"refresh_token_not_found","message":"Invalid"})", v2024), "Invalid",
       "refresh_token_not_found", 400, false},
      {"later version",
       response(403, R"({"code":"bad_jwt","message":"m"})",
                {{"X-Supabase-Api-Version", "2025-06-30"}}),
       "m", "bad_jwt", 403, false},
      {"older version",
       response(403, R"({"code":"bad_jwt","error_code":"old","message":"m"})",
                {{"X-Supabase-Api-Version", "2023-12-31"}}),
       "m", "old", 403, false},
      {"new form without header", response(403, R"({"code":"bad_jwt","message":"m"})"), "m", "",
       403, false},
      {"oauth form", response(400, R"({"error":"invalid_grant","error_description":"Not found"})"),
       "Not found", "", 400, false},
      {"only error", response(400, R"({"error":"invalid_grant"})"), "invalid_grant", "", 400,
       false},
      {"no message", response(422, R"({"weird":true})"), R"({"weird":true})", "", 422, false},
      {"retryable, not json", response(503, "<html>down</html>", {}, "Service Unavailable"),
       "Service Unavailable", "", 503, false},
      {"retryable, no status text", response(520, "<html>"), "HTTP 520", "", 520, false},
      {"session gone", response(403, R"({"code":"session_not_found","message":"gone"})", v2024),
       "gone", "session_not_found", 400, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AuthError e = auth_error_from_answer(c.answer);
    EXPECT_EQ(e.message, c.message);
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(e.session_missing, c.session_missing);
  }
}

TEST(AuthErrorAnswer, RetryableStatuses) {
  for (int s = 100; s < 600; ++s) {
    const bool expected = (s >= 500 && s <= 504) || (s >= 520 && s <= 530);
    EXPECT_EQ(is_retryable(auth_error_from_answer(response(s, ""))), expected) << s;
  }
  EXPECT_TRUE(is_retryable(auth_error_from_failure({"TimeoutError", "slow", true})));
  EXPECT_FALSE(is_retryable(auth_error_from_failure({"RequestRefusedError", "no", false})));
}

TEST(AuthErrorAnswer, HostileBodiesGiveShortValidTexts) {
  const std::string huge(100'000, 'x');
  EXPECT_LE(auth_error_from_answer(response(400, huge)).message.size(), 500u);
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  EXPECT_LE(auth_error_from_answer(response(400, deep)).message.size(), 500u);
  const AuthError bad_utf8 = auth_error_from_answer(response(400, "{\"msg\":\"\xff\xfe\"}"));
  EXPECT_FALSE(bad_utf8.message.empty());
  const AuthError wrong_types =
      auth_error_from_answer(response(400, R"({"msg":5,"message":["x"],"code":{}})"));
  EXPECT_EQ(wrong_types.message, R"({"msg":5,"message":["x"],"code":{}})");
  EXPECT_EQ(wrong_types.code, "");
}

}  // namespace
}  // namespace kelvora::link
