// How the timeline journal writes: how often it rewrites itself, which
// changes get a line, what a crash may lose, and a full disk.
#include "session/timeline_journal.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "common/timings.hpp"
#include "support/temp_folder.hpp"

namespace kelvora::session {
namespace {

using kelvora::testing::TempFolder;

std::unique_ptr<TimelineJournal> new_journal(const std::filesystem::path& folder) {
  auto created = TimelineJournal::create(folder, "session-1", "device-1");
  EXPECT_TRUE(created) << created.error().message;
  return created ? std::move(*created) : nullptr;
}

std::vector<std::string> lines_of(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Counts the files that were ever at one path: each rewrite replaces the
// file. The old ones are held open, so their inode numbers are never reused.
class FileVersions {
 public:
  ~FileVersions() {
    for (const int fd : held_) ::close(fd);
  }
  void look(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !inodes_.insert(info.st_ino).second) {
      if (fd >= 0) ::close(fd);
      return;
    }
    held_.push_back(fd);
  }
  size_t count() const { return inodes_.size(); }

 private:
  std::set<ino_t> inodes_;
  std::vector<int> held_;
};

// The wall time the next start reads the journals at: the segments here
// start at the epoch, and a journal holds only segments of the last days.
constexpr int64_t READ_AT_MS = 3 * 3600 * 1000;

// What the next start would find in `folder`.
std::vector<ServerSegment> left_in(const std::filesystem::path& folder) {
  auto left = TimelineJournal::leftovers(folder, READ_AT_MS);
  return left.size() == 1 ? left[0]->segments() : std::vector<ServerSegment>{};
}

// A long outage, as the recorder hands it over: each tick one new segment
// and the one before it. Every rewrite must leave room for as much again.
TEST(TimelineJournalWrites, ARewriteLeavesRoomToGrowBeforeTheNext) {
  TempFolder folder;
  auto journal = new_journal(folder.path());
  ASSERT_TRUE(journal);
  constexpr int64_t COUNT = 8000;
  FileVersions files;
  files.look(journal->file());
  ServerSegment previous{0, 0, ActivityState::work};
  for (int64_t i = 1; i <= COUNT; ++i) {
    const ServerSegment next{i * 1000, i * 1000, i % 2 ? ActivityState::idle : ActivityState::work};
    previous.end_at = next.start_at;
    journal->record({previous, next});
    files.look(journal->file());
    previous = next;
  }
  // Each rewrite replaces the file: its inodes count the rewrites.
  EXPECT_LE(files.count() - 1, 6u) << "rewrites for " << COUNT << " segments";
  EXPECT_EQ(left_in(folder.path()).size(), static_cast<size_t>(COUNT + 1));
}

// One growing segment, a sample a second: a line when it starts, then one
// each JOURNAL_GROWTH_LINE_EVERY; a change of state at once. A crash loses
// at most that much of the growing end; a clean end nothing.
TEST(TimelineJournalWrites, TheGrowingEndGetsALineEveryFewSecondsAndACrashLosesNoMore) {
  TempFolder folder;
  auto journal = new_journal(folder.path());
  ASSERT_TRUE(journal);
  const int64_t bound = common::to_ms(common::JOURNAL_GROWTH_LINE_EVERY);
  constexpr int64_t SECONDS = 60;
  for (int64_t s = 0; s <= SECONDS; ++s) {
    journal->record({{0, s * 1000, ActivityState::work}});
    // What a crash right now would leave: never more than the bound behind.
    const std::vector<ServerSegment> left = left_in(folder.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_GE(left[0].end_at, s * 1000 - bound + 1000) << "after " << s << " s";
  }
  const size_t header = 1;
  EXPECT_LE(lines_of(journal->file()).size(), header + 1 + SECONDS * 1000 / bound);

  // A new state starts a segment: the old one's end and the new one at once.
  journal->record({{0, 61'000, ActivityState::work}, {61'000, 61'000, ActivityState::idle}});
  EXPECT_EQ(left_in(folder.path()),
            (std::vector<ServerSegment>{{0, 61'000, ActivityState::work},
                                        {61'000, 61'000, ActivityState::idle}}));
  journal->record({{61'000, 62'000, ActivityState::idle}});
  const auto file = journal->file();
  journal.reset();  // a clean end writes the growing end's last second
  EXPECT_EQ(left_in(folder.path()).back(), (ServerSegment{61'000, 62'000, ActivityState::idle}));
  // Confirmations that accept nothing new write nothing either.
  auto again = TimelineJournal::leftovers(folder.path(), READ_AT_MS);
  ASSERT_EQ(again.size(), 1u);
  const size_t lines = lines_of(file).size();
  again[0]->confirm_before(0);
  again[0]->confirm_before(0);
  EXPECT_EQ(lines_of(file).size(), lines);
}

// Run by the journal_full_disk test in its own mount namespace, with a
// small tmpfs at KELVORA_FULL_DISK: the disk fills while recording, then
// has room again. No line is lost or glued to another, and the failure is
// told once.
TEST(TimelineJournalOnAFullDisk, FailedWritesAreToldKeptAndWrittenOnceThereIsRoom) {
  const char* mount = std::getenv("KELVORA_FULL_DISK");
  if (!mount) GTEST_SKIP() << "runs under journal_full_disk (a small tmpfs of its own)";
  const std::filesystem::path folder = std::filesystem::path(mount) / "journal";
  auto journal = new_journal(folder);
  ASSERT_TRUE(journal);
  const std::filesystem::path filler = std::filesystem::path(mount) / "filler";
  {
    std::ofstream out(filler, std::ios::binary);
    const std::string block(4096, 'x');
    while (out.write(block.data(), block.size())) {
    }
  }
  // Fill the last bytes one at a time, so the journal has none left either.
  {
    std::ofstream out(filler, std::ios::binary | std::ios::app);
    for (int i = 0; i < 4096 && out.put('x'); ++i) out.flush();
  }

  ::testing::internal::CaptureStderr();
  constexpr int64_t COUNT = 300;  // far more lines than the journal's last page holds
  for (int64_t i = 0; i < COUNT; ++i)
    journal->record(
        {{i * 1000, i * 1000 + 999, i % 2 ? ActivityState::idle : ActivityState::work}});
  std::filesystem::remove(filler);
  journal->record({{COUNT * 1000, COUNT * 1000 + 999, ActivityState::work}});
  const std::string told = ::testing::internal::GetCapturedStderr();

  EXPECT_NE(told.find("cannot be written (No space left on device)"), std::string::npos) << told;
  EXPECT_EQ(told.find("cannot be written"), told.rfind("cannot be written"))
      << "told once: " << told;
  EXPECT_NE(told.find("is written again"), std::string::npos) << told;
  for (const std::string& line : lines_of(journal->file()))
    EXPECT_TRUE(Json::parse(line, nullptr, false).is_object()) << "a broken line: " << line;
  const std::vector<ServerSegment> left = left_in(folder);
  ASSERT_EQ(left.size(), static_cast<size_t>(COUNT + 1));
  for (int64_t i = 0; i <= COUNT; ++i) EXPECT_EQ(left[static_cast<size_t>(i)].start_at, i * 1000);
}

}  // namespace
}  // namespace kelvora::session
