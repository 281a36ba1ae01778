// On a session bus without a Secret Service (run through with_bare_bus.sh)
// the sign-in session falls back to the file store.
#include <gtest/gtest.h>

#include <cstdlib>

#include "link/auth_store.hpp"
#include "link/file_store.hpp"
#include "link/secret_store.hpp"
#include "link/stores.hpp"

namespace kelvora::link {
namespace {

TEST(AuthStoreOnABareBus, NoSecretServiceMeansTheFileStore) {
  ASSERT_TRUE(std::getenv("DBUS_SESSION_BUS_ADDRESS")) << "run through with_bare_bus.sh";
  EXPECT_FALSE(secret_service_answers());
  ::testing::internal::CaptureStderr();
  auto store = open_auth_store();
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(dynamic_cast<FileStore*>(&dynamic_cast<AuthStore&>(*store).chosen()));
  EXPECT_NE(said.find("file store"), std::string::npos) << said;
  EXPECT_TRUE(store->set("kelvora-desktop-auth", "{}"));
}

}  // namespace
}  // namespace kelvora::link
