#pragma once
// A Controller over the scripted host, a fake clock and the real backend
// client talking to the local backend stand-in. Ticks are driven by hand:
// tick() runs one and then moves the clock on by the loop's one second.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "fake_host.hpp"
#include "screens/formats.hpp"
#include "session/controller.hpp"
#include "support/test_backend.hpp"
#include "tree_text.hpp"

namespace kelvora::testing {

class ControllerTest : public ::testing::Test {
 protected:
  static constexpr const char* EMAIL = "ana@example.com";

  std::shared_ptr<common::FakeClock> clock_ =
      std::make_shared<common::FakeClock>(common::SystemClock().now_ms());
  std::unique_ptr<TestBackend> backend_;
  FakeHost host_;
  std::vector<Json> trees_;
  std::unique_ptr<session::Controller> controller_;
  std::optional<std::filesystem::path> journal_folder_;  // none: no journal

  void SetUp() override {
    backend_ = TestBackend::start(clock_);
    ASSERT_TRUE(backend_) << TestBackend::last_error();
    make_controller();
  }

  void make_controller() {
    controller_ = std::make_unique<session::Controller>(session::ControllerParts{
        host_, *backend_->client, *backend_->device_store, *clock_,
        [this](const Json& tree) { trees_.push_back(tree); }, journal_folder_});
  }
  const session::ControllerState& state() const { return controller_->state(); }

  void tick() {
    controller_->tick();
    clock_->advance(common::to_ms(common::TICK_INTERVAL));
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) tick();
  }
  // The texts of the last drawing.
  std::string screen() const { return trees_.empty() ? "" : tree_text(trees_.back()); }
  bool shows(const std::string& text) const { return screen().find(text) != std::string::npos; }

  // Start-up, then the phone approves the code on show and one tick links.
  void start_and_pair(const std::string& username = "ana") {
    controller_->start();
    ASSERT_TRUE(state().pairing) << screen();
    ASSERT_EQ(backend_->approve(state().pairing->code, EMAIL, username).status, 200);
    tick();
    ASSERT_TRUE(link::isLinked(*backend_->device_store)) << screen();
  }
  std::string device_id() const { return link::readDeviceId(*backend_->device_store).value_or(""); }

  // A session started on the phone, and the ticks until a poll took it up.
  std::string start_recording(double minutes = 25) {
    const Json session = backend_->start_session(EMAIL, "code", minutes);
    EXPECT_TRUE(session.contains("id")) << session.dump();
    for (int i = 0; i < 6 && !recording(); ++i) tick();
    EXPECT_TRUE(recording());
    return session.value("id", "");
  }
  bool recording() const { return state().recorder != nullptr; }
  std::string recorded_id() const { return recording() ? state().recorder->session().id : ""; }
  // Ticks until the next poll has run (at most five).
  void until_polled() {
    const std::optional<int64_t> last = state().lastPollAt;
    for (int i = 0; i < 6 && state().lastPollAt == last; ++i) tick();
  }
};

}  // namespace kelvora::testing
