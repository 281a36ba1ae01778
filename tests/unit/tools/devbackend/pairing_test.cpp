// The pair_device function and the phone's approval of a code.
#include <set>

#include "backend_fixture.hpp"
#include "common/iso_time.hpp"

namespace kelvora::devbackend::testing {
namespace {

class DevbackendPairing : public BackendTest {
 protected:
  Json start() {
    const Answer a = pair_device({{"action", "start"}, {"platform", "macos"}, {"name", "Studio"}});
    EXPECT_EQ(a.status, 200) << a.body;
    return a.json();
  }
  Answer poll(const Json& code, const std::string& secret) {
    return pair_device({{"action", "poll"}, {"code", code["code"]}, {"secret", secret}});
  }
  Answer poll(const Json& code) { return poll(code, code["secret"]); }
};

TEST_F(DevbackendPairing, StartAnswersAnUnambiguousCodeWithSecretAndExpiry) {
  std::set<std::string> codes;
  for (int i = 0; i < 20; ++i) {
    const Json code = start();
    const std::string text = code["code"];
    ASSERT_EQ(text.size(), 8u);
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHJKLMNPQRSTUVWXYZ23456789"), std::string::npos)
        << text;
    EXPECT_GE(code["secret"].get<std::string>().size(), 32u);
    EXPECT_EQ(common::parse_iso_ms(code["expires_at"].get<std::string>()),
              clock_.now_ms() + 600'000);
    codes.insert(text);
  }
  EXPECT_EQ(codes.size(), 20u);
}

TEST_F(DevbackendPairing, PollIsPendingUntilApprovedThenHandsOutASignIn) {
  const Json code = start();
  EXPECT_EQ(poll(code).json(), Json({{"status", "pending"}}));

  // The phone may type the code in its display form.
  const std::string text = code["code"];
  const Answer approved = dev_post("/approve", {{"code", text.substr(0, 4) + "-" + text.substr(4)},
                                                {"email", "ann@example.org"},
                                                {"username", "ann"}});
  ASSERT_EQ(approved.status, 200) << approved.body;

  const Json answer = poll(code).json();
  EXPECT_EQ(answer["status"], "approved");
  EXPECT_EQ(answer["device_id"], approved.json()["device_id"]);
  // Until it is redeemed, every poll repeats the same sign-in token.
  EXPECT_EQ(poll(code).json()["token_hash"], answer["token_hash"]);

  const Json devices = dev_get("/devices").json();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0]["platform"], "macos");
  EXPECT_EQ(devices[0]["name"], "Studio");
  EXPECT_EQ(devices[0]["email"], "ann@example.org");
}

TEST_F(DevbackendPairing, AfterSignInFailsToLinkTheNextPollSignsInAgain) {
  const Json code = start();
  dev_post("/approve", {{"code", code["code"]}, {"email", "ann@example.org"}});
  const Json first = poll(code).json();
  ASSERT_EQ(
      auth_post("/verify", {{"type", "magiclink"}, {"token_hash", first["token_hash"]}}).status,
      200);
  const Json second = poll(code).json();
  EXPECT_EQ(second["status"], "approved");
  EXPECT_NE(second["token_hash"], first["token_hash"]);
  EXPECT_EQ(
      auth_post("/verify", {{"type", "magiclink"}, {"token_hash", second["token_hash"]}}).status,
      200);
}

TEST_F(DevbackendPairing, CodeExpiresAfterItsLifetime) {
  Settings short_codes;
  short_codes.code_lifetime_s = 30;
  restart(short_codes);
  const Json code = start();
  clock_.advance(29'999);
  EXPECT_EQ(poll(code).json()["status"], "pending");
  clock_.advance(1);
  EXPECT_EQ(poll(code).json(), Json({{"status", "expired"}}));
  const Answer late = dev_post("/approve", {{"code", code["code"]}, {"email", "ann@example.org"}});
  EXPECT_EQ(late.status, 410);
}

TEST_F(DevbackendPairing, WrongSecretAndUnknownCodeAreJsonErrors) {
  const Json code = start();
  const Answer wrong = poll(code, "guess");
  EXPECT_EQ(wrong.status, 403);
  EXPECT_TRUE(wrong.json().contains("error"));
  EXPECT_EQ(wrong.header("Content-Type").rfind("application/json", 0), 0u);

  const Answer unknown = pair_device({{"action", "poll"}, {"code", "ZZZZ2222"}, {"secret", "x"}});
  EXPECT_EQ(unknown.status, 404);
  EXPECT_TRUE(unknown.json().contains("error"));

  // A wrong secret reveals nothing, not even after approval.
  dev_post("/approve", {{"code", code["code"]}, {"email", "ann@example.org"}});
  EXPECT_FALSE(poll(code, "guess").json().contains("token_hash"));
}

TEST_F(DevbackendPairing, MalformedCallsAreRefused) {
  const Json bodies[] = {
      {{"action", "start"}, {"name", "x"}},
      {{"action", "start"}, {"platform", ""}, {"name", "x"}},
      {{"action", "start"}, {"platform", "linux"}, {"name", 7}},
      {{"action", "start"}, {"platform", std::string(33, 'p')}, {"name", "x"}},
      {{"action", "poll"}, {"code", "ABCD2345"}},
      {{"action", "dance"}},
      Json::array(),
  };
  for (const Json& body : bodies) {
    const Answer a = pair_device(body);
    EXPECT_EQ(a.status, 400) << body.dump();
    EXPECT_TRUE(a.json().contains("error")) << body.dump();
  }
  const Answer not_json = request("POST", "/functions/v1/pair_device", "{", {{"apikey", API_KEY}});
  EXPECT_EQ(not_json.status, 400);
  const Answer other = request("POST", "/functions/v1/mine_coins", "{}", {{"apikey", API_KEY}});
  EXPECT_EQ(other.status, 404);
}

TEST_F(DevbackendPairing, ApprovalChecks) {
  const Json code = start();
  EXPECT_EQ(dev_post("/approve", {{"code", code["code"]}, {"email", "not-an-address"}}).status,
            400);
  EXPECT_EQ(dev_post("/approve", {{"code", "ZZZZ2222"}, {"email", "ann@example.org"}}).status, 404);
  EXPECT_EQ(dev_post("/approve", {{"code", code["code"]}, {"email", "ann@example.org"}}).status,
            200);
  EXPECT_EQ(dev_post("/approve", {{"code", code["code"]}, {"email", "ann@example.org"}}).status,
            409);
  // The pending list shows unapproved codes only, without their secrets.
  const Json other = start();
  const Json pending = dev_get("/pairing").json();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0]["code"], other["code"]);
  EXPECT_FALSE(pending[0].contains("secret"));
}

TEST_F(DevbackendPairing, ApprovingForAKnownAccountUpdatesItsUsername) {
  const Linked first = link_computer("ann@example.org", "ann");
  link_computer("ANN@example.org ", "annie");
  const Answer a =
      request("GET", "/rest/v1/profiles?select=username&id=eq." + first.user_id, {},
              {{"apikey", API_KEY}, {"Authorization", "Bearer " + first.access_token}});
  EXPECT_EQ(a.json(), Json::parse(R"([{"username":"annie"}])"));
  EXPECT_EQ(dev_get("/devices").json().size(), 2u);
}

}  // namespace
}  // namespace kelvora::devbackend::testing
