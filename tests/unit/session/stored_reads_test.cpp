// The engine over the real per-user stores (files in a private state folder,
// no Secret Service): after a restart, a series of recording ticks opens the
// device id and the sign-in record once each; what the program itself
// changes is kept without a read back.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "fake_host.hpp"
#include "kelvora/build_config.hpp"
#include "link/curl_http.hpp"
#include "link/device_link.hpp"
#include "link/stores.hpp"
#include "samples.hpp"
#include "session/controller.hpp"
#include "support/devbackend_process.hpp"
#include "support/temp_folder.hpp"
#include "support/test_backend.hpp"

namespace kelvora::session {
namespace {

using kelvora::testing::DevbackendProcess;

constexpr const char* EMAIL = "ana@example.com";

// Counts the opens of each file in a folder (inotify), from its creation on.
class OpenCounter {
 public:
  explicit OpenCounter(const std::filesystem::path& folder)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // The closes too, so that two opens in a row are never coalesced into one event.
    if (fd_ >= 0) watch_ = inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CLOSE);
  }
  ~OpenCounter() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool watching() const { return watch_ >= 0; }
  // The opens of `name` so far.
  int opens(const std::string& name) {
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (event->len > 0 && (event->mask & IN_OPEN)) ++opens_[event->name];
        at += sizeof(inotify_event) + event->len;
      }
    }
    return opens_[name];
  }

 private:
  int fd_;
  int watch_ = -1;
  std::map<std::string, int> opens_;
};

// One run of the program: the stores it opens, its backend client, its controller.
struct ProgramRun {
  ProgramRun(const std::string& base_url, std::shared_ptr<common::FakeClock> clock)
      : clock(std::move(clock)), auth(link::open_auth_store()), devices(link::open_device_store()) {
    link::BackendSettings settings{base_url, std::string(build_config::SUPABASE_PUBLISHABLE_KEY),
                                   link::AddressPolicy::allow_any_loopback_port, false};
    auto created = link::BackendClient::create(settings, std::make_shared<link::CurlHttp>(), auth,
                                               this->clock);
    if (created) client = std::move(*created);
  }
  void start() {
    controller = std::make_unique<Controller>(ControllerParts{
        host, *client, *devices, *clock, [this](const Json& tree) { last_tree = tree; }});
    controller->start();
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) {
      controller->tick();
      clock->advance(1000);
    }
  }

  std::shared_ptr<common::FakeClock> clock;
  std::shared_ptr<link::KeyValueStore> auth;
  std::shared_ptr<link::KeyValueStore> devices;
  std::unique_ptr<link::BackendClient> client;
  kelvora::testing::FakeHost host;
  std::unique_ptr<Controller> controller;
  Json last_tree;
};

class StoredReadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp_.path().empty());
    // No session bus, so no Secret Service: the sign-in record goes to a file too.
    ::setenv("DBUS_SESSION_BUS_ADDRESS",
             ("unix:path=" + (temp_.path() / "no-bus").string()).c_str(), 1);
    ::setenv("XDG_STATE_HOME", temp_.path().c_str(), 1);
    process_ = DevbackendProcess::start();
    ASSERT_TRUE(process_) << DevbackendProcess::last_error();
  }
  void TearDown() override {
    ::unsetenv("XDG_STATE_HOME");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  std::unique_ptr<ProgramRun> run() {
    auto program = std::make_unique<ProgramRun>(process_->base_url(), clock_);
    EXPECT_TRUE(program->client);
    return program;
  }
  // A first run pairs the computer, which writes both files.
  void pair() {
    auto first = run();
    first->start();
    ASSERT_TRUE(first->controller->state().pairing);
    const std::string code = first->controller->state().pairing->code;
    ASSERT_EQ(
        process_->dev("POST", "/dev/v1/approve", Json{{"code", code}, {"email", EMAIL}}).status,
        200);
    first->ticks(1);
    ASSERT_TRUE(std::filesystem::exists(state_ / "kelvora-device-id"));
    ASSERT_TRUE(std::filesystem::exists(state_ / "kelvora-desktop-auth"));
  }

  kelvora::testing::TempFolder temp_;
  std::filesystem::path state_ = temp_.path() / "kelvora";
  std::shared_ptr<common::FakeClock> clock_ =
      std::make_shared<common::FakeClock>(common::SystemClock().now_ms());
  std::unique_ptr<DevbackendProcess> process_;
};

TEST_F(StoredReadsTest, ARecordingTickSeriesOpensTheDeviceIdAndTheSignInRecordOnceEach) {
  pair();
  const std::string session =
      process_->dev("POST", "/dev/v1/sessions", Json{{"email", EMAIL}, {"profile", "code"}})
          .json()
          .value("id", "");
  ASSERT_FALSE(session.empty());

  OpenCounter counter(state_);
  ASSERT_TRUE(counter.watching());
  auto program = run();  // the program starts again, with the stores it left
  program->start();
  for (int i = 0; i < 12; ++i) {  // three polls, pushes, a sample a second
    program->host.add_samples({kelvora::testing::work_sample(clock_->now_ms())});
    program->ticks(1);
  }
  ASSERT_TRUE(program->controller->state().recorder);
  EXPECT_EQ(program->controller->state().recorder->session().id, session);
  EXPECT_EQ(counter.opens("kelvora-device-id"), 1);
  EXPECT_EQ(counter.opens("kelvora-desktop-auth"), 1);
}

TEST_F(StoredReadsTest, WhatTheProgramChangesItselfIsKeptWithoutReadingItBack) {
  pair();
  auto program = run();
  program->start();
  program->ticks(1);
  OpenCounter counter(state_);
  ASSERT_TRUE(counter.watching());

  program->controller->unlinkComputer();  // removes the id and signs out
  EXPECT_FALSE(std::filesystem::exists(state_ / "kelvora-device-id"));
  EXPECT_FALSE(std::filesystem::exists(state_ / "kelvora-desktop-auth"));
  EXPECT_FALSE(link::isLinked(*program->devices));
  ASSERT_TRUE(program->controller->state().pairing) << "a new code on the pairing screen";

  // Paired again: the new id and record are written and used from memory.
  const std::string code = program->controller->state().pairing->code;
  ASSERT_EQ(process_->dev("POST", "/dev/v1/approve", Json{{"code", code}, {"email", EMAIL}}).status,
            200);
  program->ticks(6);
  const std::optional<std::string> id = link::readDeviceId(*program->devices);
  ASSERT_TRUE(id);
  EXPECT_GT(process_->dev("GET", "/dev/v1/requests?path_prefix=/rest/v1/rpc/desktop_poll")
                .json()
                .value("count", 0),
            1)
      << "polled with the new sign-in";
  EXPECT_EQ(counter.opens("kelvora-device-id"), 0);
  EXPECT_EQ(counter.opens("kelvora-desktop-auth"), 0);
  EXPECT_EQ(kelvora::testing::read_file(state_ / "kelvora-device-id"), *id) << "written through";
}

}  // namespace
}  // namespace kelvora::session
