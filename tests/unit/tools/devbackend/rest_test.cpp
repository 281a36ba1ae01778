// Database server: the desktop's procedures, their access checks, the
// segment push with its validation and once-per-start storage, and the
// profiles read.
#include "backend_fixture.hpp"
#include "common/iso_time.hpp"
#include "crypto.hpp"

namespace kelvora::devbackend::testing {
namespace {

using common::format_iso_utc_ms;

class DevbackendRest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    ann_ = link_computer("ann@example.org", "ann");
  }

  Answer poll(const Linked& as) {
    return rpc("desktop_poll", {{"p_device", as.device_id}}, as.access_token);
  }
  Answer push(const Linked& as, const std::string& session, const Json& segments) {
    return rpc("push_desktop_segments",
               {{"p_device", as.device_id}, {"p_session", session}, {"p_segments", segments}},
               as.access_token);
  }
  std::string at(int64_t offset_ms) { return format_iso_utc_ms(clock_.now_ms() + offset_ms); }

  Linked ann_;
};

void expect_rest_error(const Answer& a, int status, const std::string& code) {
  EXPECT_EQ(a.status, status) << a.body;
  const Json body = a.json();
  ASSERT_TRUE(body.is_object()) << a.body;
  EXPECT_EQ(body.value("code", ""), code) << a.body;
  for (const char* key : {"message", "details", "hint"}) EXPECT_TRUE(body.contains(key)) << key;
}

TEST_F(DevbackendRest, PollAnswersTheServerTimeAndNoSessionWhenNoneRuns) {
  const Answer a = poll(ann_);
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.json(),
            Json({{"server_now", format_iso_utc_ms(clock_.now_ms())}, {"session", nullptr}}));
}

TEST_F(DevbackendRest, PollAnswersTheRunningSessionAndBrieflyAnEndedOne) {
  const std::string id = start_session("ann@example.org", "writing", 30);
  const Json running = poll(ann_).json()["session"];
  EXPECT_EQ(running, Json({{"id", id},
                           {"profile", "writing"},
                           {"started_at", at(0)},
                           {"ends_at", at(30 * 60'000)},
                           {"ended_at", nullptr}}));

  clock_.advance(5'000);
  dev_post("/sessions/" + id + "/end");
  EXPECT_EQ(poll(ann_).json()["session"]["ended_at"], at(0));
  clock_.advance(61'000);
  EXPECT_TRUE(poll(ann_).json()["session"].is_null());
}

TEST_F(DevbackendRest, PollReportsARunOutSessionForAMinuteOnly) {
  start_session("ann@example.org", "code", 1);
  clock_.advance(60'000 + 30'000);
  EXPECT_FALSE(poll(ann_).json()["session"].is_null());
  clock_.advance(31'000);
  EXPECT_TRUE(poll(ann_).json()["session"].is_null());
}

TEST_F(DevbackendRest, StartingASessionEndsTheRunningOne) {
  const std::string first = start_session("ann@example.org");
  clock_.advance(1'000);
  const std::string second = start_session("ann@example.org", "study");
  EXPECT_EQ(poll(ann_).json()["session"]["id"], second);
  EXPECT_FALSE(dev_get("/sessions/current?email=ann@example.org").json()["session"].is_null());
  EXPECT_EQ(dev_post("/sessions/" + first + "/end").json()["ended_at"], at(0));
}

TEST_F(DevbackendRest, DeviceChecksOfEveryProcedure) {
  const Linked bob = link_computer("bob@example.org");
  const std::string session = start_session("ann@example.org");
  const std::string unknown = random_uuid();
  struct Case {
    std::string name;
    Json args;
  };
  const auto cases = [&](const std::string& device) {
    return std::vector<Case>{
        {"desktop_poll", {{"p_device", device}}},
        {"link_device_session", {{"p_device", device}}},
        {"push_desktop_segments",
         {{"p_device", device}, {"p_session", session}, {"p_segments", Json::array()}}},
        {"unlink_device", {{"p_device", device}}},
    };
  };
  for (const Case& c : cases(bob.device_id))
    expect_rest_error(rpc(c.name, c.args, ann_.access_token), 403, "42501");
  for (const Case& c : cases(unknown))
    expect_rest_error(rpc(c.name, c.args, ann_.access_token), 500, "P0002");
  // The anonymous role may call none of them.
  for (const Case& c : cases(ann_.device_id)) expect_rest_error(rpc(c.name, c.args), 401, "42501");
  for (const Case& c : cases("not-a-uuid"))
    expect_rest_error(rpc(c.name, c.args, ann_.access_token), 400, "22P02");
}

TEST_F(DevbackendRest, RevokedOrUnlinkedDeviceIsUnknownFromThenOn) {
  const Linked second = link_computer("ann@example.org");
  EXPECT_EQ(dev_post("/devices/" + ann_.device_id + "/revoke").status, 200);
  expect_rest_error(poll(ann_), 500, "P0002");
  EXPECT_EQ(dev_post("/devices/" + ann_.device_id + "/revoke").status, 404);

  const Answer unlinked =
      rpc("unlink_device", {{"p_device", second.device_id}}, second.access_token);
  EXPECT_EQ(unlinked.status, 204);
  EXPECT_TRUE(unlinked.body.empty());
  expect_rest_error(poll(second), 500, "P0002");

  const Json devices = dev_get("/devices").json();
  ASSERT_EQ(devices.size(), 2u);
  for (const Json& d : devices) EXPECT_FALSE(d["revoked_at"].is_null());
}

TEST_F(DevbackendRest, RefusedTokensGetInvalidTokenWithTheBearerChallenge) {
  Settings short_lived;
  short_lived.token_lifetime_s = 60;
  restart(short_lived);
  const Linked expiring = link_computer("ann@example.org");
  const Linked signed_out = link_computer("bob@example.org");
  const Linked logged_out = link_computer("cid@example.org");
  dev_post("/accounts/signout", {{"email", "bob@example.org"}});
  auth_post("/logout?scope=local", nullptr, logged_out.access_token);

  std::string tampered = expiring.access_token;
  tampered[tampered.find('.') + 3] ^= 1;
  clock_.advance(30'000);
  EXPECT_EQ(poll(expiring).status, 200);
  clock_.advance(30'000);

  struct Case {
    std::string what, token, device;
  };
  const Case cases[] = {
      {"expired", expiring.access_token, expiring.device_id},
      {"tampered", tampered, expiring.device_id},
      {"signed out by the account", signed_out.access_token, signed_out.device_id},
      {"logged out", logged_out.access_token, logged_out.device_id},
      {"not a token", "garbage", expiring.device_id},
  };
  for (const Case& c : cases) {
    const Answer a = rpc("desktop_poll", {{"p_device", c.device}}, c.token);
    expect_rest_error(a, 401, "PGRST301");
    EXPECT_EQ(a.header("WWW-Authenticate"), "Bearer error=\"invalid_token\"") << c.what;
  }
}

TEST_F(DevbackendRest, TheNewerFormAnswersAnExpiredTokenWithPGRST303) {
  Settings newer;
  newer.token_lifetime_s = 60;
  newer.expired_token_code = "PGRST303";
  restart(newer);
  const Linked ann = link_computer("ann@example.org");
  std::string tampered = ann.access_token;
  tampered[tampered.find('.') + 3] ^= 1;
  clock_.advance(61'000);
  const Answer expired = rpc("desktop_poll", {{"p_device", ann.device_id}}, ann.access_token);
  expect_rest_error(expired, 401, "PGRST303");
  EXPECT_EQ(expired.header("WWW-Authenticate"), "Bearer error=\"invalid_token\"");
  // A token that cannot be decoded is PGRST301 in either form.
  expect_rest_error(rpc("desktop_poll", {{"p_device", ann.device_id}}, tampered), 401, "PGRST301");
}

TEST_F(DevbackendRest, UnknownFunctionOrArgumentsAnswerNotFound) {
  struct Case {
    std::string name;
    Json args;
  };
  const Case cases[] = {
      {"drop_tables", {{"p_device", ann_.device_id}}},
      {"desktop_poll", Json::object()},
      {"desktop_poll", {{"p_device", ann_.device_id}, {"p_extra", 1}}},
      {"push_desktop_segments", {{"p_device", ann_.device_id}, {"p_segments", Json::array()}}},
  };
  for (const Case& c : cases) {
    const Answer a = rpc(c.name, c.args, ann_.access_token);
    expect_rest_error(a, 404, "PGRST202");
    EXPECT_NE(a.json()["message"].get<std::string>().find(c.name), std::string::npos);
  }
  const Answer not_json =
      request("POST", "/rest/v1/rpc/desktop_poll", "{oops",
              {{"apikey", API_KEY}, {"Authorization", "Bearer " + ann_.access_token}});
  expect_rest_error(not_json, 400, "PGRST102");
  const Answer other_schema = request("POST", "/rest/v1/rpc/desktop_poll", "{}",
                                      {{"apikey", API_KEY}, {"Content-Profile", "private"}});
  expect_rest_error(other_schema, 406, "PGRST106");
}

TEST_F(DevbackendRest, PushStoresEachSegmentOnceAndTheLaterEndWins) {
  const std::string session = start_session("ann@example.org");
  ASSERT_EQ(push(ann_, session,
                 {segment(at(0), at(4'000), "work"), segment(at(4'000), at(5'000), "distract")})
                .status,
            204);
  // The next push repeats the last segment, grown, and adds one.
  ASSERT_EQ(push(ann_, session,
                 {segment(at(4'000), at(9'000), "distract"), segment(at(9'000), at(9'500), "idle")})
                .status,
            204);
  // A stale copy with an earlier end changes nothing.
  ASSERT_EQ(push(ann_, session, Json::array({segment(at(4'000), at(6'000), "neutral")})).status,
            204);

  const Json stored = segments_of(session);
  ASSERT_EQ(stored.size(), 3u) << stored.dump();
  const std::tuple<int64_t, int64_t, const char*> expected[] = {
      {0, 4'000, "work"}, {4'000, 9'000, "distract"}, {9'000, 9'500, "idle"}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(stored[i]["start_at"], at(std::get<0>(expected[i])));
    EXPECT_EQ(stored[i]["end_at"], at(std::get<1>(expected[i])));
    EXPECT_EQ(stored[i]["state"], std::get<2>(expected[i]));
    EXPECT_EQ(stored[i]["device_id"], ann_.device_id);
  }
}

TEST_F(DevbackendRest, MalformedPushIsRejectedWholeAndStoresNothing) {
  const std::string session = start_session("ann@example.org");
  const Json good = segment(at(0), at(1'000), "work");
  const Json cases[] = {
      {good, segment(at(2'000), at(1'000), "work")},               // ends before it starts
      {good, segment(at(1'000), at(2'000), "asleep")},             // unknown state
      {good, segment("yesterday", at(2'000), "work")},             // not a time
      {good, segment(at(1'000), "2026-02-30T00:00:00Z", "work")},  // no such day
      {good, {{"start_at", at(1'000)}, {"state", "work"}}},        // no end
      {good, "work"},                                              // not an object
      {good, {{"start_at", at(1'000)}, {"end_at", at(2'000)}, {"state", 3}}},
  };
  for (const Json& segments : cases) {
    expect_rest_error(push(ann_, session, segments), 400, "22023");
  }
  expect_rest_error(push(ann_, session, good), 400, "22023");  // not an array
  EXPECT_EQ(segments_of(session), Json::array());

  expect_rest_error(push(ann_, random_uuid(), Json::array({good})), 500, "P0002");
  const Linked bob = link_computer("bob@example.org");
  expect_rest_error(push(bob, session, Json::array({good})), 403, "42501");
  EXPECT_EQ(segments_of(session), Json::array());
}

TEST_F(DevbackendRest, ProfilesShowOnlyTheCallersOwnRow) {
  const Linked bob = link_computer("bob@example.org", "bob");
  const auto read = [&](const std::string& query, const std::optional<std::string>& bearer) {
    return request("GET", "/rest/v1/profiles?" + query, {},
                   {{"apikey", API_KEY},
                    {"Authorization", "Bearer " + bearer.value_or(API_KEY)},
                    {"Accept-Profile", "public"}});
  };
  const Answer own = read("select=username&id=eq." + ann_.user_id, ann_.access_token);
  ASSERT_EQ(own.status, 200);
  EXPECT_EQ(own.json(), Json::parse(R"([{"username":"ann"}])"));
  EXPECT_EQ(read("select=username&id=eq." + bob.user_id, ann_.access_token).json(), Json::array());
  EXPECT_EQ(read("select=username&id=eq." + ann_.user_id, std::nullopt).json(), Json::array());
  EXPECT_EQ(read("select=id,username", bob.access_token).json(),
            Json::parse(R"([{"id":")" + bob.user_id + R"(","username":"bob"}])"));

  expect_rest_error(read("select=password&id=eq." + ann_.user_id, ann_.access_token), 400, "42703");
  expect_rest_error(read("select=username&id=eq.nope", ann_.access_token), 400, "22P02");
  expect_rest_error(read("select=username&id=gt." + ann_.user_id, ann_.access_token), 400,
                    "PGRST100");
  expect_rest_error(read("select=username", "garbage"), 401, "PGRST301");
  expect_rest_error(request("GET", "/rest/v1/accounts", {}, {{"apikey", API_KEY}}), 404,
                    "PGRST205");
}

TEST_F(DevbackendRest, ProfileWithoutUsernameReadsNull) {
  const Json code = pair_device({{"action", "start"}, {"platform", "linux"}, {"name", "x"}}).json();
  dev_post("/approve", {{"code", code["code"]}, {"email", "nameless@example.org"}});
  const Json approved =
      pair_device({{"action", "poll"}, {"code", code["code"]}, {"secret", code["secret"]}}).json();
  const Json session =
      auth_post("/verify", {{"type", "magiclink"}, {"token_hash", approved["token_hash"]}}).json();
  const Answer a = request(
      "GET", "/rest/v1/profiles?select=username&id=eq." + session["user"]["id"].get<std::string>(),
      {},
      {{"apikey", API_KEY},
       {"Authorization", "Bearer " + session["access_token"].get<std::string>()}});
  EXPECT_EQ(a.json(), Json::parse(R"([{"username":null}])"));
}

}  // namespace
}  // namespace kelvora::devbackend::testing
