// Auth server: sign-in with a one-time token, refresh rotation and reuse,
// access token checks, sign-out, and the two error body shapes.
#include "backend_fixture.hpp"
#include "crypto.hpp"

namespace kelvora::devbackend::testing {
namespace {

using DevbackendAuth = BackendTest;

TEST_F(DevbackendAuth, EveryServerChecksTheApiKey) {
  struct Case {
    std::string method, path;
  };
  const Case cases[] = {{"POST", "/auth/v1/verify"},
                        {"POST", "/auth/v1/token?grant_type=refresh_token"},
                        {"GET", "/auth/v1/user"},
                        {"POST", "/auth/v1/logout?scope=local"},
                        {"POST", "/rest/v1/rpc/desktop_poll"},
                        {"GET", "/rest/v1/profiles?select=username"},
                        {"POST", "/functions/v1/pair_device"}};
  for (const Case& c : cases) {
    const Answer missing = request(c.method, c.path, "{}");
    EXPECT_EQ(missing.status, 401) << c.path;
    EXPECT_EQ(missing.json().value("message", ""), "No API key found in request") << c.path;
    const Answer wrong = request(c.method, c.path, "{}", {{"apikey", API_KEY + "x"}});
    EXPECT_EQ(wrong.status, 401) << c.path;
    EXPECT_EQ(wrong.json().value("message", ""), "Invalid API key") << c.path;
  }
}

TEST_F(DevbackendAuth, VerifyAnswersASessionOnceThenOtpExpired) {
  const Json code =
      pair_device({{"action", "start"}, {"platform", "linux"}, {"name", "box"}}).json();
  dev_post("/approve", {{"code", code["code"]}, {"email", "Ann@Example.org"}});
  const Json approved =
      pair_device({{"action", "poll"}, {"code", code["code"]}, {"secret", code["secret"]}}).json();
  const Json body = {{"type", "magiclink"},
                     {"token_hash", approved["token_hash"]},
                     {"gotrue_meta_security", Json::object()}};

  const Answer first = auth_post("/verify", body);
  ASSERT_EQ(first.status, 200) << first.body;
  const Json session = first.json();
  EXPECT_EQ(session["token_type"], "bearer");
  EXPECT_EQ(session["expires_in"], 3600);
  EXPECT_EQ(session["expires_at"], clock_.now_ms() / 1000 + 3600);
  EXPECT_FALSE(session["access_token"].get<std::string>().empty());
  EXPECT_FALSE(session["refresh_token"].get<std::string>().empty());
  EXPECT_TRUE(is_uuid(session["user"]["id"].get<std::string>()));
  EXPECT_EQ(session["user"]["email"], "ann@example.org");

  const Answer again = auth_post("/verify", body);
  EXPECT_EQ(again.status, 403);
  EXPECT_EQ(again.json()["code"], "otp_expired");
}

TEST_F(DevbackendAuth, VerifyRefusesBadRequests) {
  struct Case {
    std::string body;
    int status;
    std::string code;
  };
  const Case cases[] = {
      {"not json", 400, "bad_json"},
      {R"(["magiclink"])", 400, "bad_json"},
      {R"({"token_hash":"abc"})", 400, "validation_failed"},
      {R"({"type":"telepathy","token_hash":"abc"})", 400, "validation_failed"},
      {R"({"type":"magiclink"})", 400, "validation_failed"},
      {R"({"type":"magiclink","token_hash":"abc","email":"a@b.c"})", 400, "validation_failed"},
      {R"({"type":"magiclink","token_hash":"abc","redirect_to":"http://x"})", 400,
       "validation_failed"},
      {R"({"type":"magiclink","token_hash":"never-issued"})", 403, "otp_expired"},
  };
  for (const Case& c : cases) {
    const Answer a = request("POST", "/auth/v1/verify", c.body,
                             {{"apikey", API_KEY}, {"X-Supabase-Api-Version", "2024-01-01"}});
    EXPECT_EQ(a.status, c.status) << c.body;
    EXPECT_EQ(a.json().value("code", ""), c.code) << c.body;
  }
}

TEST_F(DevbackendAuth, ErrorBodyShapeFollowsTheApiVersionHeader) {
  struct Case {
    std::optional<std::string> version;
    bool new_shape;
  };
  const Case cases[] = {{std::nullopt, false}, {"2024-01-01", true}, {"2025-06-30", true},
                        {"2023-12-31", false}, {"yesterday", false}, {"2024-13-01", false}};
  for (const Case& c : cases) {
    httplib::Headers headers = {{"apikey", API_KEY}};
    if (c.version) headers.emplace("X-Supabase-Api-Version", *c.version);
    const Answer a = request("GET", "/auth/v1/user", {}, headers);
    ASSERT_EQ(a.status, 401);
    const Json body = a.json();
    if (c.new_shape) {
      EXPECT_EQ(body, Json({{"code", "no_authorization"},
                            {"message", "This endpoint requires a valid Bearer token"}}));
      EXPECT_EQ(a.header("X-Supabase-Api-Version"), "2024-01-01");
    } else {
      EXPECT_EQ(body, Json({{"code", 401},
                            {"error_code", "no_authorization"},
                            {"msg", "This endpoint requires a valid Bearer token"}}))
          << c.version.value_or("none");
      EXPECT_EQ(a.header("X-Supabase-Api-Version"), "");
    }
  }
}

TEST_F(DevbackendAuth, RefreshRotatesAndEachTokenBuysOneChild) {
  const Linked linked = link_computer("ann@example.org");
  const Answer first = refresh_with(linked.refresh_token);
  ASSERT_EQ(first.status, 200) << first.body;
  const std::string child = first.json()["refresh_token"];
  EXPECT_NE(child, linked.refresh_token);
  EXPECT_EQ(first.json()["user"]["id"], linked.user_id);
  EXPECT_EQ(get_user(first.json()["access_token"]).status, 200);

  // The child is good for one more rotation.
  const Answer second = refresh_with(child);
  ASSERT_EQ(second.status, 200);
  EXPECT_NE(second.json()["refresh_token"], child);
}

TEST_F(DevbackendAuth, ReuseInsideTenSecondsAnswersTheLiveToken) {
  const Linked linked = link_computer("ann@example.org");
  const Json rotated = refresh_with(linked.refresh_token).json();
  clock_.advance(9'000);
  const Answer reused = refresh_with(linked.refresh_token);
  ASSERT_EQ(reused.status, 200) << reused.body;
  EXPECT_EQ(reused.json()["refresh_token"], rotated["refresh_token"]);
  // And the live token still rotates normally afterwards.
  EXPECT_EQ(refresh_with(rotated["refresh_token"]).status, 200);
}

TEST_F(DevbackendAuth, LaterReuseEndsTheWholeSession) {
  const Linked linked = link_computer("ann@example.org");
  const Json rotated = refresh_with(linked.refresh_token).json();
  clock_.advance(10'000);
  const Answer reused = refresh_with(linked.refresh_token);
  EXPECT_EQ(reused.status, 400);
  EXPECT_EQ(reused.json()["code"], "refresh_token_already_used");

  // The session is gone for its newest tokens too.
  const Answer child = refresh_with(rotated["refresh_token"]);
  EXPECT_EQ(child.status, 400);
  EXPECT_EQ(child.json()["code"], "session_not_found");
  EXPECT_EQ(get_user(rotated["access_token"]).json()["code"], "session_not_found");
}

TEST_F(DevbackendAuth, RefreshRefusals) {
  struct Case {
    std::string query, body, code;
  };
  const Case cases[] = {
      {"grant_type=refresh_token", R"({"refresh_token":"never-issued"})",
       "refresh_token_not_found"},
      {"grant_type=refresh_token", R"({"refresh_token":""})", "validation_failed"},
      {"grant_type=refresh_token", R"({"refresh_token":42})", "validation_failed"},
      {"grant_type=refresh_token", "{", "bad_json"},
      {"grant_type=password", R"({"refresh_token":"x"})", "validation_failed"},
      {"", R"({"refresh_token":"x"})", "validation_failed"},
  };
  for (const Case& c : cases) {
    const Answer a = request("POST", "/auth/v1/token?" + c.query, c.body,
                             {{"apikey", API_KEY}, {"X-Supabase-Api-Version", "2024-01-01"}});
    EXPECT_EQ(a.status, 400) << c.body;
    EXPECT_EQ(a.json().value("code", ""), c.code) << c.query << " " << c.body;
  }
}

TEST_F(DevbackendAuth, AccessTokenIsAnHs256JwtWithTheSessionClaims) {
  const Linked linked = link_computer("ann@example.org");
  const auto dot1 = linked.access_token.find('.');
  const auto dot2 = linked.access_token.find('.', dot1 + 1);
  ASSERT_NE(dot2, std::string::npos);
  EXPECT_EQ(Json::parse(*base64url_decode(linked.access_token.substr(0, dot1))),
            Json({{"alg", "HS256"}, {"typ", "JWT"}}));
  const Json claims =
      Json::parse(*base64url_decode(linked.access_token.substr(dot1 + 1, dot2 - dot1 - 1)));
  EXPECT_EQ(claims["sub"], linked.user_id);
  EXPECT_EQ(claims["role"], "authenticated");
  EXPECT_EQ(claims["aud"], "authenticated");
  EXPECT_EQ(claims["email"], "ann@example.org");
  EXPECT_TRUE(is_uuid(claims["session_id"].get<std::string>()));
  EXPECT_EQ(claims["exp"].get<int64_t>() - claims["iat"].get<int64_t>(), 3600);
  EXPECT_EQ(linked.access_token.find('='), std::string::npos);
}

TEST_F(DevbackendAuth, UserEndpointChecksTheToken) {
  const Linked linked = link_computer("ann@example.org");
  const Answer ok = get_user(linked.access_token);
  ASSERT_EQ(ok.status, 200);
  EXPECT_EQ(ok.json()["id"], linked.user_id);
  EXPECT_EQ(ok.json()["email"], "ann@example.org");

  // A token altered in its claims or signed with another key is refused.
  const std::string& t = linked.access_token;
  const auto dot1 = t.find('.'), dot2 = t.find('.', dot1 + 1);
  Json claims = Json::parse(*base64url_decode(t.substr(dot1 + 1, dot2 - dot1 - 1)));
  claims["sub"] = random_uuid();
  const std::string forged_claims =
      t.substr(0, dot1) + "." + base64url_encode(claims.dump()) + t.substr(dot2);
  const std::string other_key =
      TokenSigner("another-secret-of-enough-length", "x")
          .issue(linked.user_id, "ann@example.org", random_uuid(), clock_.now_ms() / 1000, 3600);
  const std::string flipped_signature = t.substr(0, t.size() - 2) + (t.back() == 'A' ? "BB" : "AA");
  for (const std::string& bad :
       {forged_claims, other_key, flipped_signature, std::string("not-a-jwt"), API_KEY}) {
    const Answer a = get_user(bad);
    EXPECT_EQ(a.status, 403) << bad;
    EXPECT_EQ(a.json()["code"], "bad_jwt") << bad;
  }
}

TEST_F(DevbackendAuth, AccessTokenExpiresOnTheServerClock) {
  Settings short_lived;
  short_lived.token_lifetime_s = 2;
  restart(short_lived);
  const Linked linked = link_computer("ann@example.org");
  clock_.advance(1'500);
  EXPECT_EQ(get_user(linked.access_token).status, 200);
  clock_.advance(1'000);
  const Answer expired = get_user(linked.access_token);
  EXPECT_EQ(expired.status, 403);
  EXPECT_EQ(expired.json()["code"], "bad_jwt");
  EXPECT_NE(expired.json()["message"].get<std::string>().find("expired"), std::string::npos);
  // The refresh token still works after the access token expired.
  const Answer refreshed = refresh_with(linked.refresh_token);
  ASSERT_EQ(refreshed.status, 200);
  EXPECT_EQ(refreshed.json()["expires_in"], 2);
  EXPECT_EQ(get_user(refreshed.json()["access_token"]).status, 200);
}

TEST_F(DevbackendAuth, LogoutEndsOnlyThisSessionAndChecksTheScope) {
  const Linked first = link_computer("ann@example.org");
  const Linked second = link_computer("ann@example.org");
  const Answer bad_scope = auth_post("/logout?scope=everything", nullptr, first.access_token);
  EXPECT_EQ(bad_scope.status, 400);
  EXPECT_EQ(bad_scope.json()["code"], "validation_failed");
  EXPECT_EQ(get_user(first.access_token).status, 200);

  const Answer out = auth_post("/logout?scope=local", nullptr, first.access_token);
  EXPECT_EQ(out.status, 204);
  EXPECT_TRUE(out.body.empty());
  EXPECT_EQ(get_user(first.access_token).json()["code"], "session_not_found");
  EXPECT_EQ(refresh_with(first.refresh_token).json()["code"], "session_not_found");
  EXPECT_EQ(get_user(second.access_token).status, 200);

  const Answer again = auth_post("/logout?scope=local", nullptr, first.access_token);
  EXPECT_EQ(again.status, 403);
  EXPECT_EQ(auth_post("/logout?scope=local", nullptr, std::nullopt).status, 403);
}

TEST_F(DevbackendAuth, AccountSignOutEndsEverySignIn) {
  const Linked first = link_computer("ann@example.org");
  const Linked second = link_computer("ann@example.org");
  const Linked other = link_computer("bob@example.org");
  const Answer a = dev_post("/accounts/signout", {{"email", "ann@example.org"}});
  EXPECT_EQ(a.json()["ended_sign_ins"], 2);
  for (const Linked* l : {&first, &second}) {
    EXPECT_EQ(get_user(l->access_token).json()["code"], "session_not_found");
  }
  EXPECT_EQ(get_user(other.access_token).status, 200);
}

TEST_F(DevbackendAuth, SigningSecretSurvivesARestartOnTheSameDatabase) {
  const std::string path = ::testing::TempDir() + "devbackend_secret_test.db";
  std::remove(path.c_str());
  Settings on_disk;
  on_disk.db_path = path;
  restart(on_disk);
  const Linked linked = link_computer("ann@example.org");
  restart(on_disk);
  EXPECT_EQ(get_user(linked.access_token).status, 200);
  EXPECT_EQ(refresh_with(linked.refresh_token).status, 200);

  // A given secret takes the place of the stored one.
  Settings given = on_disk;
  given.jwt_secret = "a-secret-given-on-the-command-line";
  restart(given);
  EXPECT_EQ(get_user(linked.access_token).json()["code"], "bad_jwt");
  restart(Settings{});
  std::remove(path.c_str());
}

}  // namespace
}  // namespace kelvora::devbackend::testing
