// The secret store against a real gnome-keyring on a private session bus
// (run through with_keyring.sh).
#include "link/secret_store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "link/auth_store.hpp"
#include "link/file_store.hpp"
#include "link/stores.hpp"
#include "opened_stores.hpp"

namespace kelvora::link {
namespace {

namespace fs = std::filesystem;

bool appears_in_a_file_under(const fs::path& folder, const std::string& text) {
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(
           folder, fs::directory_options::skip_permission_denied, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(in), {}};
    if (content.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(SecretStore, StoresReplacesAndRemovesItems) {
  ASSERT_TRUE(secret_service_answers()) << "run through with_keyring.sh";
  SecretStore store;
  EXPECT_FALSE(store.get("kelvora-desktop-auth"));
  ASSERT_TRUE(store.set("kelvora-desktop-auth", R"({"refresh_token":"first"})"));
  ASSERT_TRUE(store.set("kelvora-desktop-auth", R"({"refresh_token":"second ü"})"));
  EXPECT_EQ(store.get("kelvora-desktop-auth"), R"({"refresh_token":"second ü"})");
  ASSERT_TRUE(store.set("kelvora-device-id", "device-1"));
  EXPECT_TRUE(store.remove("kelvora-desktop-auth"));
  EXPECT_FALSE(store.get("kelvora-desktop-auth"));
  EXPECT_EQ(store.get("kelvora-device-id"), "device-1");  // other keys untouched
  EXPECT_TRUE(store.remove("kelvora-desktop-auth"));      // already gone
  EXPECT_FALSE(store.set("../x", "v"));
  EXPECT_FALSE(store.set("k", std::string("a\0b", 3)));
}

TEST(SecretStore, TheSecretIsNotKeptInClearOnDisk) {
  SecretStore store;
  const std::string secret = "refresh-token-6f1d2c9a8b7e";
  ASSERT_TRUE(store.set("kelvora-desktop-auth", secret));
  ASSERT_TRUE(std::getenv("HOME"));
  EXPECT_FALSE(appears_in_a_file_under(std::getenv("HOME"), secret));
  EXPECT_TRUE(store.remove("kelvora-desktop-auth"));
}

TEST(SecretStore, ARecordLeftInTheFileStoreMovesIntoTheSecretStore) {
  // An earlier start found no secret store and kept the record in a file.
  ASSERT_TRUE(std::getenv("XDG_STATE_HOME"));
  const fs::path folder = fs::path(std::getenv("XDG_STATE_HOME")) / "kelvora";
  FileStore files(folder);
  ASSERT_TRUE(files.set("kelvora-desktop-auth", R"({"refresh_token":"left-in-a-file"})"));
  auto store = open_auth_store();
  EXPECT_EQ(store->get("kelvora-desktop-auth"), R"({"refresh_token":"left-in-a-file"})");
  EXPECT_EQ(SecretStore().get("kelvora-desktop-auth"), R"({"refresh_token":"left-in-a-file"})");
  EXPECT_FALSE(files.get("kelvora-desktop-auth")) << "the leftover is deleted";
  EXPECT_FALSE(appears_in_a_file_under(folder, "left-in-a-file"));
  EXPECT_TRUE(store->remove("kelvora-desktop-auth"));
}

TEST(SecretStore, AuthStoreIsTheSecretStoreWhenOneAnswers) {
  ::testing::internal::CaptureStderr();
  auto store = open_auth_store();
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(dynamic_cast<SecretStore*>(&testing::chosen_store(*store)));
  EXPECT_NE(said.find("secret store"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
  EXPECT_FALSE(store->get("kelvora-secret-probe"));  // the probe leaves nothing behind
  // The device identifier is no secret: it stays in the file store.
  EXPECT_TRUE(dynamic_cast<FileStore*>(&testing::beneath_cache(*open_device_store())));
}

}  // namespace
}  // namespace kelvora::link
