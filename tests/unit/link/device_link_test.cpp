// The device identifier store decides whether this computer is linked.
#include "link/device_link.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "link/file_store.hpp"
#include "link/memory_store.hpp"

namespace kelvora::link {
namespace {

TEST(DeviceLinkTest, WriteStoresOnlyNonEmptyTextAndOtherwiseRemoves) {
  MemoryStore store;
  EXPECT_FALSE(isLinked(store));
  EXPECT_EQ(readDeviceId(store), std::nullopt);

  writeDeviceId(store, "0b7c6d1e-0000-4000-8000-000000000001");
  EXPECT_TRUE(isLinked(store));
  EXPECT_EQ(readDeviceId(store), "0b7c6d1e-0000-4000-8000-000000000001");
  EXPECT_EQ(store.get("kelvora-device-id"), "0b7c6d1e-0000-4000-8000-000000000001");

  for (const std::optional<std::string>& unlink :
       {std::optional<std::string>(""), std::optional<std::string>()}) {
    writeDeviceId(store, "some-device");
    writeDeviceId(store, unlink);
    EXPECT_FALSE(isLinked(store));
    EXPECT_EQ(store.get("kelvora-device-id"), std::nullopt);
  }
}

TEST(DeviceLinkTest, AnEmptyStoredValueCountsAsUnlinked) {
  MemoryStore store;
  ASSERT_TRUE(store.set("kelvora-device-id", ""));
  EXPECT_EQ(readDeviceId(store), std::nullopt);
  EXPECT_FALSE(isLinked(store));
}

TEST(DeviceLinkTest, PersistsInTheFileStoreAndIgnoresAStoreThatCannotBeWritten) {
  const auto folder = std::filesystem::path(::testing::TempDir()) / "kelvora-device-link-test";
  std::filesystem::remove_all(folder);
  {
    FileStore store(folder);
    writeDeviceId(store, "device-a");
  }
  FileStore reopened(folder);
  EXPECT_EQ(readDeviceId(reopened), "device-a");
  writeDeviceId(reopened, std::nullopt);
  EXPECT_FALSE(isLinked(reopened));
  std::filesystem::remove_all(folder);

  FileStore broken("/proc/kelvora-cannot-exist");
  writeDeviceId(broken, "device-b");  // ignored, no crash
  EXPECT_FALSE(isLinked(broken));
  writeDeviceId(broken, std::nullopt);
}

}  // namespace
}  // namespace kelvora::link
