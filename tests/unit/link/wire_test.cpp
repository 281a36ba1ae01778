// The client over the real wire: libcurl against kelvora-devbackend on
// loopback, every call at least once, plus faults injected by the server.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/clock.hpp"
#include "common/timings.hpp"
#include "link/backend_client.hpp"
#include "link/curl_http.hpp"
#include "link/memory_store.hpp"
#include "support/devbackend_process.hpp"
#include "support/result_fields.hpp"

namespace kelvora::link {
namespace {

using kelvora::testing::data_of;
using kelvora::testing::status_of;

using kelvora::testing::DevbackendOptions;
using kelvora::testing::DevbackendProcess;

class WireTest : public ::testing::Test {
 protected:
  void start(DevbackendOptions options = {}, CurlHttpOptions http_options = {},
             std::shared_ptr<common::Clock> with_clock = nullptr) {
    backend_ = DevbackendProcess::start(options);
    ASSERT_TRUE(backend_) << DevbackendProcess::last_error();
    key_ = backend_->dev("GET", "/dev/v1/health").json().value("publishable_key", "");
    ASSERT_FALSE(key_.empty());
    clock_ = with_clock ? with_clock : std::make_shared<common::SystemClock>();
    auto created = BackendClient::create(
        {backend_->base_url(), key_, AddressPolicy::allow_any_loopback_port, false},
        std::make_shared<CurlHttp>(http_options), store_, clock_);
    ASSERT_TRUE(created) << created.error().message;
    client_ = std::move(*created);
  }

  // Pairs through the function, approves as the phone would, signs in and
  // links; returns the device id.
  std::string pair_and_sign_in(const std::string& email = "ada@example.com") {
    auto started = client_->invoke(
        "pair_device", {{"action", "start"}, {"platform", "linux"}, {"name", "test box"}});
    EXPECT_TRUE(started.ok()) << (started ? "" : started.error().body);
    const std::string code = data_of(started).value("code", "");
    const Json poll = {
        {"action", "poll"}, {"code", code}, {"secret", data_of(started).value("secret", "")}};
    EXPECT_EQ(data_of(client_->invoke("pair_device", poll)).value("status", ""), "pending");

    auto approved = backend_->dev("POST", "/dev/v1/approve",
                                  Json{{"code", code}, {"email", email}, {"username", "ada"}});
    EXPECT_EQ(approved.status, 200) << approved.body;
    auto answer = client_->invoke("pair_device", poll);
    EXPECT_EQ(data_of(answer).value("status", ""), "approved");

    auto signed_in = client_->verifyOtp(data_of(answer).value("token_hash", ""));
    EXPECT_TRUE(signed_in.ok()) << signed_in.error().message;
    const std::string device = data_of(answer).value("device_id", "");
    auto linked = client_->rpc("link_device_session", {{"p_device", device}});
    EXPECT_TRUE(linked.ok()) << linked.error().message;
    return device;
  }

  int requests_under(const std::string& prefix) {
    return backend_->dev("GET", "/dev/v1/requests?path_prefix=" + prefix).json().value("count", -1);
  }
  void fault(const Json& rule) {
    ASSERT_EQ(backend_->dev("POST", "/dev/v1/faults", rule).status, 200);
  }

  std::unique_ptr<DevbackendProcess> backend_;
  std::string key_;
  std::shared_ptr<MemoryStore> store_ = std::make_shared<MemoryStore>();
  std::shared_ptr<common::Clock> clock_;
  std::unique_ptr<BackendClient> client_;
};

TEST_F(WireTest, PairSignInRecordAndSignOut) {
  start();
  const std::string device = pair_and_sign_in();
  ASSERT_FALSE(device.empty());

  auto user = client_->getUser();
  ASSERT_TRUE(user.ok()) << user.error().message;
  EXPECT_EQ(data_of(user).value("email", ""), "ada@example.com");
  auto profile = client_->read_profile(data_of(user).value("id", ""));
  ASSERT_TRUE(profile.ok()) << profile.error().message;
  EXPECT_EQ(data_of(profile), Json({{"username", "ada"}}));

  auto session =
      backend_->dev("POST", "/dev/v1/sessions",
                    Json{{"email", "ada@example.com"}, {"profile", "code"}, {"minutes", 30}});
  ASSERT_EQ(session.status, 200) << session.body;
  const std::string session_id = session.json().value("id", "");
  auto poll = client_->rpc("desktop_poll", {{"p_device", device}});
  ASSERT_TRUE(poll.ok()) << poll.error().message;
  EXPECT_TRUE(data_of(poll).contains("server_now"));
  ASSERT_TRUE(data_of(poll)["session"].is_object());
  EXPECT_EQ(data_of(poll)["session"].value("id", ""), session_id);
  EXPECT_EQ(data_of(poll)["session"].value("profile", ""), "code");

  const Json segments = Json::array({{{"start_at", "2030-01-01T10:00:00.000Z"},
                                      {"end_at", "2030-01-01T10:00:05.000Z"},
                                      {"state", "work"}}});
  auto pushed =
      client_->rpc("push_desktop_segments",
                   {{"p_device", device}, {"p_session", session_id}, {"p_segments", segments}});
  ASSERT_TRUE(pushed.ok()) << pushed.error().message;
  auto kept = backend_->dev("GET", "/dev/v1/sessions/" + session_id + "/segments").json();
  ASSERT_TRUE(kept.is_array());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].value("state", ""), "work");

  auto unlinked = client_->rpc("unlink_device", {{"p_device", device}});
  ASSERT_TRUE(unlinked.ok()) << unlinked.error().message;
  auto after_unlink = client_->rpc("desktop_poll", {{"p_device", device}});
  ASSERT_FALSE(after_unlink.ok());
  EXPECT_EQ(after_unlink.error().code, "P0002");

  EXPECT_TRUE(client_->signOut().ok());
  EXPECT_FALSE(store_->get("kelvora-desktop-auth"));
  EXPECT_FALSE(client_->getSession().session());
  EXPECT_TRUE(client_->getUser().error().session_missing);
}

TEST_F(WireTest, AUsedTokenHashIsRefusedWithItsCode) {
  start();
  auto started =
      client_->invoke("pair_device", {{"action", "start"}, {"platform", "linux"}, {"name", "n"}});
  const std::string code = data_of(started).value("code", "");
  backend_->dev("POST", "/dev/v1/approve",
                Json{{"code", code}, {"email", "b@example.com"}, {"username", "b"}});
  auto answer = client_->invoke(
      "pair_device", {{"action", "poll"}, {"code", code}, {"secret", data_of(started)["secret"]}});
  const std::string hash = data_of(answer).value("token_hash", "");
  ASSERT_TRUE(client_->verifyOtp(hash).ok());
  auto again = client_->verifyOtp(hash);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().status, 403);
  EXPECT_EQ(again.error().code, "otp_expired");
}

TEST_F(WireTest, ShortLivedTokensAreRefreshedAndRotated) {
  auto fake = std::make_shared<common::FakeClock>(common::SystemClock().now_ms());
  start({.token_lifetime_s = 60}, {},
        fake);  // less than the 90 s margin: every load wants a refresh
  pair_and_sign_in();
  const std::string first =
      Json::parse(*store_->get("kelvora-desktop-auth")).value("refresh_token", "");
  const int before = requests_under("/auth/v1/token");
  // Right after a refresh stored a token, a need uses that token.
  auto again = client_->getSession();
  ASSERT_TRUE(again.session());
  EXPECT_EQ(again.session()->refresh_token, first);
  EXPECT_EQ(requests_under("/auth/v1/token"), before);

  fake->advance(common::to_ms(common::FRESH_TOKEN));
  auto refreshed = client_->getSession();
  ASSERT_TRUE(refreshed.session());
  ASSERT_TRUE(refreshed.ok()) << refreshed.error().message;
  EXPECT_NE(refreshed.session()->refresh_token, first);
  EXPECT_EQ(requests_under("/auth/v1/token"), before + 1);
  EXPECT_TRUE(client_->getUser().ok());  // the new access token is accepted
}

TEST_F(WireTest, AnExpiredTokenIsRenewedWhicheverCodeTheDatabaseUses) {
  for (const char* code : {"PGRST301", "PGRST303"}) {
    SCOPED_TRACE(code);
    // Expiry is counted in whole seconds, so a token lives between one and two
    // seconds here: the renewed one outlives the call sent again.
    auto clock = std::make_shared<common::FakeClock>(common::SystemClock().now_ms());
    start({.token_lifetime_s = 2, .extra_args = {"--expired-token-code", code}}, {}, clock);
    pair_and_sign_in();
    // This computer takes the token for valid ten minutes more (its record
    // says so), while the server lets it expire.
    clock->advance(common::to_ms(common::FRESH_TOKEN) + 1000);
    Json record = Json::parse(*store_->get("kelvora-desktop-auth"));
    record["expires_at"] = clock->now_ms() / 1000 + 600;
    ASSERT_TRUE(store_->set("kelvora-desktop-auth", record.dump()));
    std::this_thread::sleep_for(std::chrono::milliseconds(2'100));
    backend_->dev("DELETE", "/dev/v1/requests");
    const DbResult poll = client_->rpc("desktop_poll", {{"p_device", "unknown-device"}});
    ASSERT_FALSE(poll.ok());
    EXPECT_EQ(poll.error().code, "22P02") << "answered after the renewal, not refused";
    EXPECT_EQ(requests_under("/auth/v1/token"), 1);
    EXPECT_EQ(requests_under("/rest/v1/rpc/desktop_poll"), 2);
  }
}

TEST_F(WireTest, FunctionCallsWithoutSessionAndTheirFailures) {
  start();
  // Signed out, the function still answers: the key alone is enough.
  EXPECT_TRUE(
      client_->invoke("pair_device", {{"action", "start"}, {"platform", "linux"}, {"name", "n"}})
          .ok());

  auto bad = client_->invoke("pair_device", {{"action", "dance"}});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().kind, FunctionErrorKind::http);
  EXPECT_EQ(bad.error().status, 400);
  EXPECT_FALSE(bad.error().body.empty());

  fault({{"path_prefix", "/functions/v1/pair_device"}, {"relay_error", true}});
  auto relay =
      client_->invoke("pair_device", {{"action", "start"}, {"platform", "linux"}, {"name", "n"}});
  ASSERT_FALSE(relay.ok());
  EXPECT_EQ(relay.error().kind, FunctionErrorKind::relay);

  // libcurl sends a request once more when a kept-alive connection turns out
  // to be closed before any answer; so both tries are dropped here.
  fault({{"path_prefix", "/functions/v1/pair_device"}, {"drop", true}, {"count", 2}});
  auto dropped =
      client_->invoke("pair_device", {{"action", "start"}, {"platform", "linux"}, {"name", "n"}});
  ASSERT_FALSE(dropped.ok());
  EXPECT_EQ(dropped.error().kind, FunctionErrorKind::fetch);
  EXPECT_EQ(dropped.error().message, "Failed to send a request to the Edge Function");
}

TEST_F(WireTest, ReadsAreRetriedAfter503AndProceduresAreNot) {
  auto fake = std::make_shared<common::FakeClock>(common::SystemClock().now_ms());
  start({}, {}, fake);
  pair_and_sign_in();
  const std::string user_id = client_->getUser()->value("id", "");

  fault({{"path_prefix", "/rest/v1/profiles"}, {"status", 503}, {"retry_after", 2}});
  backend_->dev("DELETE", "/dev/v1/requests");
  auto profile = client_->read_profile(user_id);
  ASSERT_TRUE(profile.ok()) << profile.error().message;
  EXPECT_EQ(requests_under("/rest/v1/profiles"), 2);
  EXPECT_EQ(fake->slept_ms(), 2'000);

  fault({{"path_prefix", "/rest/v1/rpc/desktop_poll"}, {"status", 503}});
  auto poll = client_->rpc("desktop_poll", {{"p_device", "x"}});
  ASSERT_FALSE(poll.ok());
  EXPECT_EQ(status_of(poll), 503);
  EXPECT_EQ(requests_under("/rest/v1/rpc/desktop_poll"), 1);
}

TEST_F(WireTest, AStalledServerHitsTheTimeLimit) {
  start({}, {.connect_timeout = std::chrono::milliseconds(1'000),
             .total_timeout = std::chrono::milliseconds(400)});
  fault({{"path_prefix", "/rest/v1/rpc/desktop_poll"}, {"delay_ms", 1'500}});
  auto poll = client_->rpc("desktop_poll", {{"p_device", "x"}});
  ASSERT_FALSE(poll.ok());
  EXPECT_EQ(status_of(poll), 0);
  EXPECT_EQ(poll.error().code, "");
  EXPECT_EQ(poll.error().message.rfind("TimeoutError: ", 0), 0u) << poll.error().message;
}

TEST_F(WireTest, AuthErrorsOfTheRealServer) {
  start();
  // A record whose refresh token the server never issued, already expired.
  ASSERT_TRUE(store_->set(
      "kelvora-desktop-auth",
      Json{{"access_token", "x"}, {"refresh_token", "never-issued"}, {"expires_at", 1}}.dump()));
  auto result = client_->getSession();
  EXPECT_FALSE(result.session());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().status, 400);
  EXPECT_EQ(result.error().code, "refresh_token_not_found");
  EXPECT_FALSE(store_->get("kelvora-desktop-auth"));  // rejected after expiry: deleted
}

}  // namespace
}  // namespace kelvora::link
