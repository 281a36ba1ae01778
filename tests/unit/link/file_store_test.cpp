// The per-user file store on real files in a temporary folder.
#include "link/file_store.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>

#include "support/temp_folder.hpp"

namespace kelvora::link {
namespace {

namespace fs = std::filesystem;

class FileStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(root_.empty()); }

  static unsigned mode_of(const fs::path& p) {
    struct stat info {};
    EXPECT_EQ(::stat(p.c_str(), &info), 0) << p;
    return info.st_mode & 0777;
  }

  const testing::TempFolder folder_;
  const fs::path& root_ = folder_.path();
};

TEST_F(FileStoreTest, WritesPrivateFilesInAPrivateFolder) {
  FileStore store(root_ / "state" / "kelvora");
  EXPECT_FALSE(store.get("kelvora-device-id"));
  ASSERT_TRUE(store.set("kelvora-device-id", "device-1"));
  EXPECT_EQ(store.get("kelvora-device-id"), "device-1");
  EXPECT_EQ(mode_of(root_ / "state" / "kelvora"), 0700u);
  EXPECT_EQ(mode_of(root_ / "state" / "kelvora" / "kelvora-device-id"), 0600u);
}

TEST_F(FileStoreTest, TightensAnExistingFolderOfItsOwn) {
  fs::create_directories(root_ / "kelvora");
  fs::permissions(root_ / "kelvora", fs::perms(0755));
  FileStore store(root_ / "kelvora");
  ASSERT_TRUE(store.set("k", "v"));
  EXPECT_EQ(mode_of(root_ / "kelvora"), 0700u);
}

TEST_F(FileStoreTest, ReplacesAtomicallyAndLeavesNoTemporaryFiles) {
  FileStore store(root_);
  ASSERT_TRUE(store.set("kelvora-desktop-auth", std::string(10'000, 'a')));
  // A second name for the old file: an in-place rewrite would change it too.
  fs::create_hard_link(root_ / "kelvora-desktop-auth", root_ / "old-copy");
  ASSERT_TRUE(store.set("kelvora-desktop-auth", "short"));
  EXPECT_EQ(store.get("kelvora-desktop-auth"), "short");
  EXPECT_EQ(testing::read_file(root_ / "old-copy"), std::string(10'000, 'a'));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(root_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"kelvora-desktop-auth", "old-copy"}));
}

TEST_F(FileStoreTest, RemoveOfAMissingKeySucceeds) {
  FileStore store(root_);
  EXPECT_TRUE(store.remove("never-written"));
  ASSERT_TRUE(store.set("k", "v"));
  EXPECT_TRUE(store.remove("k"));
  EXPECT_FALSE(store.get("k"));
}

TEST_F(FileStoreTest, KeysThatCouldNameAnotherPathAreRefused) {
  FileStore store(root_ / "inner");
  for (const std::string& key :
       std::vector<std::string>{"", "../escape", "a/b", ".", "..", "Upper", "key.json", "a b",
                                std::string(65, 'a'), std::string("nul\0x", 5)}) {
    EXPECT_FALSE(store.set(key, "v")) << key;
    EXPECT_FALSE(store.get(key)) << key;
    EXPECT_FALSE(store.remove(key)) << key;
  }
  EXPECT_FALSE(fs::exists(root_ / "escape"));
  EXPECT_TRUE(store.set(std::string(64, 'a'), "v"));
}

TEST_F(FileStoreTest, ASymlinkInPlaceOfAnEntryIsNotFollowed) {
  std::ofstream(root_ / "elsewhere") << "secret";
  FileStore store(root_ / "kelvora");
  ASSERT_TRUE(store.set("k", "v"));
  fs::remove(root_ / "kelvora" / "k");
  fs::create_symlink(root_ / "elsewhere", root_ / "kelvora" / "k");
  EXPECT_FALSE(store.get("k"));
  ASSERT_TRUE(store.set("k", "new"));  // replaces the link, not its target
  EXPECT_EQ(testing::read_file(root_ / "elsewhere"), "secret");
}

// Another program may put anything in an entry's place: a FIFO is not
// waited on, and neither it nor a folder reads as a value.
TEST_F(FileStoreTest, AFifoOrAFolderInPlaceOfAnEntryReadsAsNoneAtOnce) {
  FileStore store(root_ / "kelvora");
  ASSERT_TRUE(store.set("k", "v"));
  const fs::path entry = root_ / "kelvora" / "k";
  fs::remove(entry);
  ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0);
  auto read = std::async(std::launch::async, [&] { return store.get("k"); });
  if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    const int writer = ::open(entry.c_str(), O_WRONLY | O_NONBLOCK);  // lets the blocked read go
    read.wait();
    ::close(writer);
    FAIL() << "the read waited on the FIFO";
  }
  EXPECT_FALSE(read.get());

  fs::remove(entry);
  fs::create_directory(entry);
  EXPECT_FALSE(store.get("k"));
  EXPECT_FALSE(store.set("k", "new")) << "a folder is not replaced";
  EXPECT_TRUE(fs::is_directory(entry));
}

TEST_F(FileStoreTest, UnusableFolderFailsCleanly) {
  std::ofstream(root_ / "a-file") << "x";
  FileStore store(root_ / "a-file" / "kelvora");
  EXPECT_FALSE(store.set("k", "v"));
  EXPECT_FALSE(store.get("k"));
  EXPECT_TRUE(store.remove("k"));  // nothing there to remove
}

TEST(StateFolder, FollowsXdgStateHomeThenHome) {
  EXPECT_EQ(state_folder("/x/state", "/home/u"), fs::path("/x/state/kelvora"));
  EXPECT_EQ(state_folder("relative", "/home/u"), fs::path("/home/u/.local/state/kelvora"));
  EXPECT_EQ(state_folder("", "/home/u"), fs::path("/home/u/.local/state/kelvora"));
  EXPECT_EQ(state_folder(nullptr, "/home/u"), fs::path("/home/u/.local/state/kelvora"));
  EXPECT_FALSE(state_folder(nullptr, nullptr));
  EXPECT_FALSE(state_folder(nullptr, "relative"));
}

}  // namespace
}  // namespace kelvora::link
