// Without a session bus the sign-in session falls back to the file store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "link/auth_store.hpp"
#include "link/file_store.hpp"
#include "link/secret_store.hpp"
#include "link/stores.hpp"
#include "opened_stores.hpp"
#include "support/temp_folder.hpp"

namespace kelvora::link {
namespace {

TEST(AuthStoreFallback, NoSessionBusMeansTheFileStore) {
  const testing::TempFolder temp;
  const std::string folder = temp.path().string();
  ASSERT_FALSE(folder.empty());
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + folder + "/no-bus").c_str(), 1);
  ::setenv("XDG_STATE_HOME", folder.c_str(), 1);

  EXPECT_FALSE(secret_service_answers());
  ::testing::internal::CaptureStderr();
  auto store = open_auth_store();
  const std::string said = ::testing::internal::GetCapturedStderr();
  auto* file_store = dynamic_cast<FileStore*>(&testing::chosen_store(*store));
  ASSERT_TRUE(file_store);
  EXPECT_EQ(file_store->folder(), std::filesystem::path(folder) / "kelvora");
  EXPECT_NE(said.find("file store"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
  ASSERT_TRUE(store->set("kelvora-desktop-auth", "{}"));
  EXPECT_TRUE(
      std::filesystem::exists(std::filesystem::path(folder) / "kelvora" / "kelvora-desktop-auth"));
}

}  // namespace
}  // namespace kelvora::link
