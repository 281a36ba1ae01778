// Pairing against the local backend stand-in: codes, polls, approval, the
// sign-in and the link; malformed answers through a scripted transport.
#include "link/pairing.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/iso_time.hpp"
#include "kelvora/build_config.hpp"
#include "link/device_link.hpp"
#include "link/memory_store.hpp"
#include "support/test_backend.hpp"
#include "unit/link/fake_http.hpp"

namespace kelvora::link {
namespace {

using kelvora::testing::TestBackend;

constexpr const char* LINK_PATH = "/rest/v1/rpc/link_device_session";

class PairingTest : public ::testing::Test {
 protected:
  void start(const kelvora::testing::DevbackendOptions& options = {}) {
    backend_ = TestBackend::start(nullptr, options);
    ASSERT_TRUE(backend_) << TestBackend::last_error();
  }
  PairingCode code() {
    const PairingStart started = requestPairingCode(*backend_->client, "linux", "Desk \xc3\xa9");
    EXPECT_TRUE(started.ok()) << started.error().message;
    return started.value_or(PairingCode{});
  }
  PairingPoll poll(const PairingCode& c) {
    return pollPairing(*backend_->client, *backend_->device_store, c);
  }

  std::unique_ptr<TestBackend> backend_;
};

TEST_F(PairingTest, StartGivesACodeWithItsSecretAndExpiry) {
  start();
  const int64_t before = common::SystemClock().now_ms();
  const PairingCode c = code();
  EXPECT_FALSE(c.code.empty());
  EXPECT_FALSE(c.secret.empty());
  EXPECT_NEAR(static_cast<double>(c.expiresAt - before), 600'000.0, 5'000.0);

  const Json pending = backend_->dev("GET", "/dev/v1/pairing").json();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0]["code"], c.code);
  EXPECT_EQ(pending[0]["platform"], "linux");
  EXPECT_EQ(pending[0]["name"], "Desk \xc3\xa9");
  EXPECT_FALSE(backend_->client->getSession().session()) << "start goes out signed out";
}

TEST_F(PairingTest, ACodeNotYetApprovedIsWaitingAndLinksNothing) {
  start();
  const PairingCode c = code();
  for (int i = 0; i < 2; ++i) {
    const PairingPoll answer = poll(c);
    EXPECT_TRUE(answer.ok());
    EXPECT_EQ(answer.value_or(""), "pending");
  }
  EXPECT_FALSE(isLinked(*backend_->device_store));
}

TEST_F(PairingTest, AnExpiredCodeAnswersExpired) {
  start({.code_lifetime_s = 1});
  const PairingCode c = code();
  PairingPoll answer = common::failure("not polled yet");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  do {
    answer = poll(c);
    if (answer.value_or("") == "expired") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(answer.value_or(""), "expired");
  EXPECT_GE(common::SystemClock().now_ms(), c.expiresAt);
  EXPECT_FALSE(isLinked(*backend_->device_store));
}

TEST_F(PairingTest, AnApprovedCodeSignsInLinksAndStoresTheDevice) {
  start();
  const PairingCode c = code();
  const Json approval = backend_->approve(c.code, "ana@example.com", "ana").json();
  ASSERT_TRUE(approval.contains("device_id")) << approval.dump();

  const PairingPoll answer = poll(c);
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_EQ(answer.value_or(""), "linked");
  EXPECT_EQ(readDeviceId(*backend_->device_store), approval["device_id"].get<std::string>());
  const SessionResult session = backend_->client->getSession();
  ASSERT_TRUE(session.session());
  EXPECT_EQ(session.session()->user["email"], "ana@example.com");
  // The new sign-in is bound to the device: the device's poll works.
  const DbResult polled =
      backend_->client->rpc("desktop_poll", {{"p_device", approval["device_id"]}});
  EXPECT_TRUE(polled.ok()) << polled.error().message;
}

TEST_F(PairingTest, AFailingLinkLeavesTheStoreEmptyAndTheNextPollLinks) {
  start();
  const PairingCode c = code();
  ASSERT_EQ(backend_->approve(c.code, "bo@example.com").status, 200);
  backend_->fail_next(LINK_PATH, 500);

  const PairingPoll failed = poll(c);
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().message.find("Link failed"), std::string::npos)
      << failed.error().message;
  EXPECT_FALSE(isLinked(*backend_->device_store));
  EXPECT_TRUE(backend_->client->getSession().session()) << "signed in, but not linked";

  const PairingPoll retried = poll(c);
  EXPECT_EQ(retried.value_or(""), "linked") << (retried ? std::string() : retried.error().message);
  EXPECT_TRUE(isLinked(*backend_->device_store));
}

TEST_F(PairingTest, FailedCallsAreFailuresWithAReason) {
  start();
  backend_->fail_next("/functions/v1/pair_device", 500);
  const PairingStart start_failed = requestPairingCode(*backend_->client, "linux", "Desk");
  EXPECT_FALSE(start_failed.ok());
  ASSERT_FALSE(start_failed.ok());
  EXPECT_NE(start_failed.error().message.find("non-2xx"), std::string::npos)
      << start_failed.error().message;

  const PairingCode c = code();
  // libcurl quietly sends again once when a reused connection dies unanswered.
  backend_->drop_next("/functions/v1/pair_device", 2);
  const PairingPoll poll_failed = poll(c);
  backend_->clear_faults();
  ASSERT_FALSE(poll_failed.ok());
  EXPECT_TRUE(poll_failed.value_or("").empty());

  ASSERT_EQ(backend_->approve(c.code, "cy@example.com").status, 200);
  backend_->fail_next("/auth/v1/verify", 403);
  const PairingPoll sign_in_failed = poll(c);
  ASSERT_FALSE(sign_in_failed.ok());
  EXPECT_NE(sign_in_failed.error().message.find("Sign-in failed"), std::string::npos);
  EXPECT_FALSE(isLinked(*backend_->device_store));
  // The secret never appears in a reason.
  for (const auto& reason :
       {start_failed.error().message, poll_failed.error().message, sign_in_failed.error().message})
    EXPECT_EQ(reason.find(c.secret), std::string::npos) << reason;
}

// Answers the real backend never gives, through a scripted transport.
class MalformedAnswerTest : public ::testing::Test {
 protected:
  std::shared_ptr<common::FakeClock> clock_ = std::make_shared<common::FakeClock>();
  std::shared_ptr<testing::FakeHttp> http_ = std::make_shared<testing::FakeHttp>(clock_);
  MemoryStore device_store_;
  std::unique_ptr<BackendClient> client_;

  void SetUp() override {
    BackendSettings settings{"http://127.0.0.1:54321",
                             std::string(build_config::SUPABASE_PUBLISHABLE_KEY),
                             AddressPolicy::production, false};
    auto created = BackendClient::create(settings, http_, std::make_shared<MemoryStore>(), clock_);
    ASSERT_TRUE(created) << created.error().message;
    client_ = std::move(*created);
  }
  void function_answers(const std::string& body) {
    http_->on("/functions/v1/pair_device", [body](const HttpRequest&) {
      return testing::answer(200, body, {{"Content-Type", "application/json"}});
    });
  }
};

TEST_F(MalformedAnswerTest, StartAnswersWithoutAUsableCodeFail) {
  struct Case {
    const char* body;
    const char* reason_part;
  };
  const Case cases[] = {
      {"null", "No pairing code"},
      {"", "No pairing code"},
      {"[1,2]", "No pairing code"},
      {R"({"secret":"s","expires_at":"2030-01-01T00:00:00Z"})", "no code or secret"},
      {R"({"code":"ABCD1234","expires_at":"2030-01-01T00:00:00Z"})", "no code or secret"},
      {R"({"code":"ABCD1234","secret":"s"})", "expires_at"},
      {R"({"code":"ABCD1234","secret":"s","expires_at":"soon"})", "expires_at"},
      {R"({"code":"ABCD1234","secret":"s","expires_at":1893456000000})", "expires_at"},
  };
  for (const Case& c : cases) {
    function_answers(c.body);
    const PairingStart started = requestPairingCode(*client_, "linux", "Desk");
    EXPECT_FALSE(started.ok()) << c.body;
    ASSERT_FALSE(started.ok()) << c.body;
    EXPECT_NE(started.error().message.find(c.reason_part), std::string::npos)
        << c.body << " -> " << started.error().message;
  }
  function_answers(R"({"code":"ABCD1234","secret":"s","expires_at":"2030-01-01T00:00:00.250Z"})");
  const PairingStart good = requestPairingCode(*client_, "linux", "Desk");
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good->expiresAt, *common::parse_iso_ms("2030-01-01T00:00:00.250Z"));
}

TEST_F(MalformedAnswerTest, PollAnswersAreReadSafely) {
  const PairingCode record{"ABCD1234", "s", 0};
  struct Case {
    const char* body;
    const char* status;  // expected status, or "" when the poll fails
  };
  const Case cases[] = {
      {"null", ""},                            // No answer
      {R"({"status":"pending"})", "pending"},  // waiting
      {R"({"status":"queued"})", "queued"},    // unknown: unchanged
      {R"({})", ""},                           // odd status reads as waiting (empty)
      {R"({"status":7})", ""},
      {R"({"status":"approved","device_id":"d"})", ""},  // no token hash: failure
      {R"({"status":"approved","token_hash":"h"})", ""},
  };
  for (const Case& c : cases) {
    function_answers(c.body);
    const PairingPoll answer = pollPairing(*client_, device_store_, record);
    EXPECT_EQ(answer.value_or(""), c.status) << c.body;
    EXPECT_FALSE(isLinked(device_store_)) << c.body;
  }
  function_answers("null");
  EXPECT_EQ(pollPairing(*client_, device_store_, record).error().message, "No answer");
}

}  // namespace
}  // namespace kelvora::link
