#include "common/replace_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "support/temp_folder.hpp"

namespace kelvora::common {
namespace {

namespace fs = std::filesystem;

unsigned mode_of(const fs::path& file) {
  struct stat info {};
  EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
  return info.st_mode & 0777;
}

size_t entries_in(const fs::path& folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {}));
}

TEST(ReplaceFile, ReplacesTheContentsWithTheGivenModeAndLeavesNothingElse) {
  const testing::TempFolder folder;
  const fs::path file = folder.write("item.desktop", "old contents, longer than the new");
  const fs::path old_link = folder.path() / "old-link";
  fs::create_hard_link(file, old_link);

  EXPECT_EQ(replace_file(file, "new", 0644), std::nullopt);
  EXPECT_EQ(testing::read_file(file), "new");
  EXPECT_EQ(mode_of(file), 0644u);
  // A new file took the name: the old one is untouched under its other name.
  EXPECT_EQ(testing::read_file(old_link), "old contents, longer than the new");
  EXPECT_EQ(entries_in(folder.path()), 2u);

  EXPECT_EQ(replace_file(folder.path() / "fresh", "", 0600), std::nullopt);
  EXPECT_EQ(testing::read_file(folder.path() / "fresh"), "");
  EXPECT_EQ(mode_of(folder.path() / "fresh"), 0600u);
}

TEST(ReplaceFile, FailuresNameTheStepsPathAndLeaveNoTemporaryFile) {
  const testing::TempFolder folder;
  const auto missing = replace_file(folder.path() / "no-such-folder" / "file", "x", 0600);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->error, ENOENT);
  EXPECT_EQ(missing->path.parent_path(), folder.path() / "no-such-folder");

  // A folder in the way: writing works, the rename does not.
  fs::create_directories(folder.path() / "taken" / "inside");
  const auto taken = replace_file(folder.path() / "taken", "x", 0600);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->path, folder.path() / "taken");
  EXPECT_NE(taken->error, 0);
  EXPECT_EQ(entries_in(folder.path()), 1u);
}

}  // namespace
}  // namespace kelvora::common
