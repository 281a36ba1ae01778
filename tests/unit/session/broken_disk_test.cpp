// The link and the recording outlive a broken state folder: a disk that is
// full when a token refresh comes due or when the program starts, and a
// folder where the device id should be. The stores are the program's own
// (files in the state folder, each kept by a CachedStore), on a real file
// system, and the backend is the local one over loopback.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "controller_fixture.hpp"
#include "link/cached_store.hpp"
#include "link/file_store.hpp"
#include "samples.hpp"
#include "session/timeline_journal.hpp"
#include "support/small_tmpfs.hpp"
#include "support/temp_folder.hpp"

namespace kelvora::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* AUTH_KEY = "kelvora-desktop-auth";
constexpr const char* TOKEN_PATH = "/auth/v1/token?grant_type=refresh_token";

std::shared_ptr<link::KeyValueStore> program_store(const fs::path& folder) {
  return std::make_shared<link::CachedStore>(std::make_shared<link::FileStore>(folder));
}

class BrokenDiskTest : public ControllerTest {
 protected:
  // Skips where no tmpfs of the test's own can be mounted.
  void SetUp() override {}

  // The state folder in `root`; the backend's tokens last 100 s, so a
  // refresh comes due every dozen ticks.
  void start_in(const fs::path& root) {
    state_folder_ = root / "state";
    backend_ = TestBackend::start(clock_, {.token_lifetime_s = 100},
                                  {program_store(state_folder_), program_store(state_folder_)});
    ASSERT_TRUE(backend_) << TestBackend::last_error();
    journal_folder_ = state_folder_ / "journal";
    make_controller();
  }
  // The program starts again on the same state folder: new stores, a new client.
  void restart() {
    controller_.reset();
    backend_->auth_store = program_store(state_folder_);
    backend_->device_store = program_store(state_folder_);
    link::BackendSettings settings{backend_->process->base_url(),
                                   std::string(build_config::SUPABASE_PUBLISHABLE_KEY),
                                   link::AddressPolicy::allow_any_loopback_port, false};
    auto created =
        link::BackendClient::create(settings, backend_->http, backend_->auth_store, clock_);
    ASSERT_TRUE(created) << created.error().message;
    backend_->client = std::move(*created);
    make_controller();
    controller_->start();
  }
  void record_ticks(int n) {
    for (int i = 0; i < n; ++i) {
      host_.add_samples({work_sample(clock_->now_ms())});
      tick();
    }
  }
  std::vector<std::string> refresh_tokens_sent() {
    std::vector<std::string> tokens;
    for (const Json& body : backend_->http->bodies_to(TOKEN_PATH))
      tokens.push_back(body.value("refresh_token", ""));
    return tokens;
  }
  int code_requests() {
    int starts = 0;
    for (const Json& body : backend_->http->bodies_to("/functions/v1/pair_device"))
      starts += body.value("action", "") == "start";
    return starts;
  }
  std::vector<fs::path> journal_files() {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(*journal_folder_, error))
      files.push_back(entry.path());
    return files;
  }
  std::string refresh_token_in_use() {
    const Json record =
        Json::parse(backend_->auth_store->get(AUTH_KEY).value_or(""), nullptr, false);
    return record.is_object() ? record.value("refresh_token", "") : "";
  }
  std::string refresh_token_on_disk() {
    const Json record = Json::parse(read_file(state_folder_ / AUTH_KEY), nullptr, false);
    return record.is_object() ? record.value("refresh_token", "") : "";
  }

  // Linked and recording with the state folder on a small tmpfs; false
  // (with the reason in `why`) where none can be mounted.
  bool recording_on_small_disk() {
    disk_ = SmallTmpfs::start(why_);
    if (!disk_) return false;
    start_in(disk_->path());
    start_and_pair();
    device_ = device_id();
    session_ = start_recording();
    return true;
  }

  fs::path state_folder_;
  std::string why_;
  std::unique_ptr<SmallTmpfs> disk_;
  std::string device_;
  std::string session_;
};

TEST_F(BrokenDiskTest, AFullDiskWhenRefreshesComeDueKeepsTheSignInTheLinkAndTheJournal) {
  if (!recording_on_small_disk()) GTEST_SKIP() << why_;
  record_ticks(3);
  ASSERT_EQ(journal_files().size(), 1u);

  ASSERT_TRUE(disk_->fill());
  record_ticks(50);  // four refreshes' worth

  const std::vector<std::string> sent = refresh_tokens_sent();
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(std::set<std::string>(sent.begin(), sent.end()).size(), sent.size())
      << "a refresh token the server rotated is never sent again";
  EXPECT_EQ(device_id(), device_);
  EXPECT_TRUE(recording());
  EXPECT_FALSE(state().signedOutNotice);
  EXPECT_EQ(journal_files().size(), 1u);
  EXPECT_NE(refresh_token_on_disk(), refresh_token_in_use())
      << "the disk is full: the newest session lives in memory";

  disk_->make_room();
  record_ticks(6);
  EXPECT_EQ(refresh_token_on_disk(), refresh_token_in_use()) << "written once there is space again";
  EXPECT_EQ(device_id(), device_);
  EXPECT_TRUE(recording());
  EXPECT_EQ(code_requests(), 1) << "no new pairing code once space returns";
  EXPECT_FALSE(backend_->stored_segments(session_).empty());
}

TEST_F(BrokenDiskTest, AStartOnAFullDiskStaysLinkedAndPushesTheJournal) {
  if (!recording_on_small_disk()) GTEST_SKIP() << why_;
  backend_->fail_next(PUSH_PATH, 503, 1000);  // nothing is confirmed: the journal holds it all
  record_ticks(6);
  ASSERT_EQ(journal_files().size(), 1u);

  ASSERT_TRUE(disk_->fill());
  backend_->clear_faults();
  restart();  // killed, then started again while the disk is full
  EXPECT_EQ(device_id(), device_);
  EXPECT_FALSE(state().signedOutNotice);
  ticks(3);
  EXPECT_EQ(device_id(), device_);
  EXPECT_FALSE(backend_->stored_segments(session_).empty()) << "the journal's seconds arrived";
  EXPECT_EQ(code_requests(), 1);
}

TEST_F(BrokenDiskTest, ADeviceIdThatCannotBeStoredAfterAnApprovalKeepsThePairing) {
  const TempFolder root;
  start_in(root.path());
  fs::create_directories(state_folder_ / link::DEVICE_ID_KEY);  // a folder where the file goes
  start_and_pair();
  device_ = device_id();
  ticks(15);
  EXPECT_EQ(device_id(), device_);
  EXPECT_EQ(code_requests(), 1) << "no new code, so no other device at the backend";
  EXPECT_EQ(backend_->dev("GET", "/dev/v1/devices").json().size(), 1u);

  fs::remove(state_folder_ / link::DEVICE_ID_KEY);
  tick();
  EXPECT_EQ(read_file(state_folder_ / link::DEVICE_ID_KEY), device_) << "written once it can be";
}

}  // namespace
}  // namespace kelvora::testing
