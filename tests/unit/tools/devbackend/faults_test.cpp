// Injected faults and the request log.
#include <chrono>

#include "backend_fixture.hpp"

namespace kelvora::devbackend::testing {
namespace {

class DevbackendFaults : public BackendTest {
 protected:
  // A call that, unfaulted, answers 404 (unknown code).
  Answer poll_unknown_code() {
    return pair_device({{"action", "poll"}, {"code", "ZZZZ2222"}, {"secret", "x"}});
  }
};

TEST_F(DevbackendFaults, StatusFaultAnswersInTheShapeOfItsServerForCountRequests) {
  ASSERT_EQ(dev_post("/faults", {{"path_prefix", "/rest/v1/rpc/desktop_poll"},
                                 {"status", 503},
                                 {"count", 2},
                                 {"retry_after", 2}})
                .status,
            200);
  for (int i = 0; i < 2; ++i) {
    const Answer a = rpc("desktop_poll", {{"p_device", "x"}});
    EXPECT_EQ(a.status, 503);
    EXPECT_EQ(a.header("Retry-After"), "2");
    EXPECT_TRUE(a.json().contains("details"));  // database error shape
  }
  // Used up: the real answer comes back.
  EXPECT_EQ(rpc("desktop_poll", {{"p_device", "x"}}).status, 401);

  dev_post("/faults", {{"path_prefix", "/auth/v1/token"}, {"status", 500}});
  const Answer auth = refresh_with("x");
  EXPECT_EQ(auth.status, 500);
  EXPECT_EQ(auth.json()["code"], "unexpected_failure");
}

TEST_F(DevbackendFaults, DropClosesTheConnectionWithoutAnAnswer) {
  dev_post("/faults", {{"path_prefix", "/functions/v1/"}, {"drop", true}});
  EXPECT_EQ(poll_unknown_code().status, 0);
  EXPECT_EQ(poll_unknown_code().status, 404);
  const Json log = dev_get("/requests?path_prefix=/functions/").json();
  ASSERT_EQ(log["count"], 2);
  EXPECT_EQ(log["requests"][0]["status"], 444);
  EXPECT_EQ(log["requests"][1]["status"], 404);
}

TEST_F(DevbackendFaults, AFaultedRequestsBodyNeverBecomesTheNextRequestOnTheConnection) {
  // One kept-alive connection, as the desktop's client holds it: a faulted
  // push with a large body, then an ordinary call. The second answer must be
  // the route's own, not a parse of the first body's rest.
  Json segments = Json::array();
  for (int i = 0; i < 400; ++i)
    segments.push_back(segment("2026-01-01T10:00:00.000Z", "2026-01-01T10:00:01.000Z", "work"));
  const std::string push =
      Json{{"p_device", "x"}, {"p_session", "y"}, {"p_segments", segments}}.dump();
  const httplib::Headers headers = {{"apikey", API_KEY}};
  for (const Json& fault :
       {Json{{"path_prefix", "/rest/v1/rpc/push_desktop_segments"}, {"status", 503}},
        Json{{"path_prefix", "/rest/v1/rpc/push_desktop_segments"}, {"delay_ms", 1}}}) {
    ASSERT_EQ(dev_post("/faults", fault).status, 200);
    httplib::Client client("127.0.0.1", backend_->port());
    client.set_keep_alive(true);
    client.set_read_timeout(10, 0);
    const httplib::Result faulted =
        client.Post("/rest/v1/rpc/push_desktop_segments", headers, push, "application/json");
    ASSERT_TRUE(faulted) << fault.dump();
    const httplib::Result next = client.Post("/rest/v1/rpc/desktop_poll", headers,
                                             R"({"p_device": "x"})", "application/json");
    ASSERT_TRUE(next) << fault.dump();
    EXPECT_EQ(next->status, 401) << fault.dump() << ": " << next->body;
  }
}

TEST_F(DevbackendFaults, DelayHoldsTheAnswerThenServesIt) {
  dev_post("/faults", {{"path_prefix", "/functions/v1/pair_device"}, {"delay_ms", 300}});
  const auto before = std::chrono::steady_clock::now();
  const Answer a = poll_unknown_code();
  const auto waited = std::chrono::steady_clock::now() - before;
  EXPECT_EQ(a.status, 404);
  EXPECT_GE(waited, std::chrono::milliseconds(300));
}

TEST_F(DevbackendFaults, RelayErrorIsPlainTextWithTheRelayHeader) {
  dev_post("/faults", {{"path_prefix", "/functions/v1/pair_device"}, {"relay_error", true}});
  const Answer a = poll_unknown_code();
  EXPECT_EQ(a.status, 502);
  EXPECT_EQ(a.header("x-relay-error"), "true");
  EXPECT_EQ(a.header("Content-Type").rfind("text/plain", 0), 0u);
}

TEST_F(DevbackendFaults, FirstMatchingFaultWinsAndClearingRemovesAll) {
  dev_post("/faults", {{"path_prefix", "/rest/"}, {"status", 500}, {"code", "XX000"}});
  dev_post("/faults", {{"path_prefix", "/rest/v1/rpc/"}, {"status", 418}});
  EXPECT_EQ(rpc("desktop_poll", Json::object()).json()["code"], "XX000");
  EXPECT_EQ(rpc("desktop_poll", Json::object()).status, 418);

  dev_post("/faults", {{"path_prefix", "/rest/"}, {"status", 500}, {"count", 100}});
  EXPECT_EQ(dev_get("/faults").json().size(), 1u);
  EXPECT_EQ(request("DELETE", "/dev/v1/faults").status, 204);
  EXPECT_EQ(rpc("desktop_poll", Json::object()).status, 404);
}

TEST_F(DevbackendFaults, BadFaultsAreRefused) {
  const Json bodies[] = {
      {{"status", 500}},
      {{"path_prefix", "rest"}, {"status", 500}},
      {{"path_prefix", "/dev/v1/health"}, {"status", 500}},
      {{"path_prefix", "/rest/"}},
      {{"path_prefix", "/rest/"}, {"status", 99}},
      {{"path_prefix", "/rest/"}, {"status", "500"}},
      {{"path_prefix", "/rest/"}, {"drop", true}, {"status", 500}},
      {{"path_prefix", "/rest/"}, {"delay_ms", -1}},
      {{"path_prefix", "/rest/"}, {"status", 500}, {"count", 0}},
  };
  for (const Json& body : bodies) EXPECT_EQ(dev_post("/faults", body).status, 400) << body.dump();
  EXPECT_EQ(dev_get("/faults").json(), Json::array());
}

TEST_F(DevbackendFaults, RequestLogKeepsMethodPathTimeAndStatusOnly) {
  const Linked linked = link_computer("ann@example.org");
  request("DELETE", "/dev/v1/requests");
  rpc("desktop_poll", {{"p_device", linked.device_id}}, linked.access_token);
  clock_.advance(5'000);
  rpc("desktop_poll", {{"p_device", linked.device_id}}, linked.access_token);
  get_user(linked.access_token);

  const Json polls = dev_get("/requests?path_prefix=/rest/v1/rpc/desktop_poll").json();
  ASSERT_EQ(polls["count"], 2);
  EXPECT_EQ(
      polls["requests"][1]["at_ms"].get<int64_t>() - polls["requests"][0]["at_ms"].get<int64_t>(),
      5'000);
  const Json all = dev_get("/requests").json();
  EXPECT_EQ(all["count"], 3);
  const std::string text = all.dump();
  EXPECT_EQ(text.find(linked.access_token), std::string::npos);
  EXPECT_EQ(text.find(API_KEY), std::string::npos);
  EXPECT_EQ(all["requests"][0], Json({{"method", "POST"},
                                      {"path", "/rest/v1/rpc/desktop_poll"},
                                      {"at", all["requests"][0]["at"]},
                                      {"at_ms", all["requests"][0]["at_ms"]},
                                      {"status", 200}}));
}

}  // namespace
}  // namespace kelvora::devbackend::testing
