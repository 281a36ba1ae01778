// What a recording leaves unsent is not lost: a final push that fails is
// repeated with back-off, and a crash leaves a journal that the next start
// pushes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "common/iso_time.hpp"
#include "controller_fixture.hpp"
#include "samples.hpp"
#include "session/timeline_journal.hpp"

namespace kelvora::testing {
namespace {

using session::ActivityState;
using session::ServerSegment;
using session::TimelineJournal;

class TempFolder {
 public:
  TempFolder() {
    char name[] = "/tmp/kelvora-journal-XXXXXX";
    path_ = ::mkdtemp(name);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string file_text(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class UnsentTimelineTest : public ControllerTest {
 protected:
  // Records a work sample on each of `n` ticks.
  void record_ticks(int n) {
    for (int i = 0; i < n; ++i) {
      host_.add_samples({work_sample(clock_->now_ms())});
      tick();
    }
  }
  double offset_ = 0;  // the recorder's
  // The latest sample so far, as the recorder puts it on the server clock.
  int64_t last_sample_on_server() {
    return session::server_instant_ms(clock_->now_ms() - common::to_ms(common::TICK_INTERVAL),
                                      offset_);
  }
  int64_t last_stored_end(const std::string& session) {
    int64_t last = 0;
    for (const Json& s : backend_->stored_segments(session))
      last = std::max(last, common::parse_iso_ms(s["end_at"].get<std::string>()).value_or(0));
    return last;
  }
};

TEST_F(UnsentTimelineTest, AFinalPushThatFailsIsRepeatedUntilTheBackendTakesIt) {
  start_and_pair();
  const std::string session = start_recording();
  offset_ = state().recorder->offsetMs();
  record_ticks(6);
  backend_->fail_next(PUSH_PATH, 503, 1000);  // from here to the end, and after
  record_ticks(8);
  const int64_t last_sample = last_sample_on_server();
  backend_->end_session(session);
  until_polled();
  ASSERT_FALSE(recording());
  ASSERT_EQ(state().unsent.size(), 1u);
  EXPECT_LT(last_stored_end(session), last_sample);

  ticks(30);  // the backend still fails: tried again, kept
  ASSERT_EQ(state().unsent.size(), 1u);
  backend_->clear_faults();
  ticks(40);
  EXPECT_TRUE(state().unsent.empty());
  EXPECT_EQ(last_stored_end(session), last_sample) << "the last seconds arrived";
}

TEST_F(UnsentTimelineTest, ARefusalForGoodEndsTheRepeats) {
  start_and_pair();
  const std::string session = start_recording();
  record_ticks(3);
  backend_->fail_next(PUSH_PATH, 403, 1000, "42501");
  record_ticks(2);
  backend_->end_session(session);
  until_polled();
  ASSERT_EQ(state().unsent.size(), 1u);
  ticks(10);
  EXPECT_TRUE(state().unsent.empty());
}

TEST_F(UnsentTimelineTest, AKilledProgramLeavesAJournalThatTheNextStartPushes) {
  TempFolder folder;
  journal_folder_ = folder.path();
  make_controller();
  start_and_pair();
  const std::string session = start_recording();
  offset_ = state().recorder->offsetMs();
  record_ticks(4);
  backend_->fail_next(PUSH_PATH, 503, 1000);  // an outage: nothing more is confirmed
  record_ticks(12);
  const int64_t last_sample = last_sample_on_server();
  ASSERT_LT(last_stored_end(session), last_sample);

  // What the journal holds: the session, the device, states and times only.
  const auto files = TimelineJournal::leftovers(folder.path());
  ASSERT_EQ(files.size(), 1u);
  const std::string text = file_text(files[0]->file());
  EXPECT_NE(text.find(session), std::string::npos);
  EXPECT_EQ(text.find("Code"), std::string::npos);
  EXPECT_EQ(text.find("vscode"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(::stat(files[0]->file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  controller_.reset();  // killed: no stop, no final push
  backend_->clear_faults();
  make_controller();
  controller_->start();
  ticks(2);
  EXPECT_EQ(last_stored_end(session), last_sample) << "the journal's seconds arrived";
  EXPECT_TRUE(TimelineJournal::leftovers(folder.path()).empty());
}

// A server time of a few minutes ago, where a journal's segments lie.
int64_t minutes_ago(int minutes) { return common::SystemClock().now_ms() - minutes * 60'000; }

TEST_F(UnsentTimelineTest, AJournalWithBadSegmentsStillDeliversItsSoundOnes) {
  TempFolder folder;
  journal_folder_ = folder.path();
  make_controller();
  start_and_pair();
  const Json started = backend_->start_session(EMAIL);
  const std::string session = started.value("id", "");
  const int64_t t = common::parse_iso_ms(started.value("started_at", "")).value_or(0);
  ASSERT_GT(t, 0) << started.dump();
  {
    // What an editor or a broken disk may leave: int64's extremes, which the
    // backend refuses for the whole push, around two sound segments.
    std::ofstream file(folder.path() /
                       ("timeline-" + std::to_string(t) + "-00000000000000bb.journal"));
    file << Json{{"session", session}, {"device", device_id()}}.dump() << "\n"
         << Json{{"a", t + 1000}, {"b", t + 4000}, {"s", "work"}}.dump() << "\n"
         << R"({"a": -9223372036854775808, "b": 9223372036854775807, "s": "work"})"
         << "\n"
         << R"({"a": 18446744073709551615, "b": )" << t + 5000 << R"(, "s": "idle"})"
         << "\n"
         << Json{{"a", t + 6000}, {"b", t + 9000}, {"s", "idle"}}.dump() << "\n";
  }
  controller_.reset();
  make_controller();
  controller_->start();
  ticks(2);
  const Json stored = backend_->stored_segments(session);
  ASSERT_EQ(stored.size(), 2u) << stored.dump();
  EXPECT_EQ(common::parse_iso_ms(stored[0]["start_at"].get<std::string>()), t + 1000);
  EXPECT_EQ(common::parse_iso_ms(stored[1]["end_at"].get<std::string>()), t + 9000);
}

TEST(TimelineJournal, KeepsOnlyTheUnconfirmedPartAndStaysSmall) {
  TempFolder folder;
  auto created = TimelineJournal::create(folder.path(), "session-1", "device-1");
  ASSERT_TRUE(created) << created.error().message;
  std::unique_ptr<TimelineJournal> journal = std::move(*created);
  const int64_t t = minutes_ago(10);
  journal->record(
      {{t + 1000, t + 2000, ActivityState::work}, {t + 2000, t + 3000, ActivityState::idle}});
  journal->record({{t + 2000, t + 4000, ActivityState::idle}});  // the last one grew
  journal->confirm_before(t + 2000);
  // Many seconds of one growing segment: the file is compacted, never large.
  for (int64_t end = t + 4001; end < t + 40'000; ++end)
    journal->record({{t + 2000, end, ActivityState::idle}});
  EXPECT_LE(std::filesystem::file_size(journal->file()),
            TimelineJournal::COMPACT_AFTER_BYTES + 4096);
  journal.reset();  // the process ends without discarding it

  auto left = TimelineJournal::leftovers(folder.path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]->session_id(), "session-1");
  EXPECT_EQ(left[0]->deviceId(), "device-1");
  EXPECT_EQ(left[0]->segments(),
            (std::vector<ServerSegment>{{t + 2000, t + 39'999, ActivityState::idle}}));
  left[0]->discard();
  EXPECT_TRUE(TimelineJournal::leftovers(folder.path()).empty());
}

TEST(TimelineJournal, AFolderThatCannotBeMadeIsAFailureThatSaysSo) {
  TempFolder folder;
  std::ofstream(folder.path() / "taken") << "a file where the folder would be";
  const auto created = TimelineJournal::create(folder.path() / "taken" / "journal", "s", "d");
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().message, "the journal folder cannot be made");
}

TEST(TimelineJournal, ALineCutShortByACrashIsSkipped) {
  TempFolder folder;
  const int64_t t = minutes_ago(10);
  std::filesystem::path file;
  {
    auto journal = TimelineJournal::create(folder.path(), "s", "d");
    ASSERT_TRUE(journal) << journal.error().message;
    (*journal)->record({{t + 1000, t + 2000, ActivityState::work}});
    file = (*journal)->file();
  }
  std::ofstream(file, std::ios::app) << "{\"a\": " << t + 3000 << ", \"b\": 40";
  auto left = TimelineJournal::leftovers(folder.path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]->segments(),
            (std::vector<ServerSegment>{{t + 1000, t + 2000, ActivityState::work}}));
}

// A journal is a file in the user's folder: what it holds is checked, and a
// bad segment is dropped without taking the sound ones with it.
TEST(TimelineJournal, OnlySegmentsOfTheLastDaysAreReadBack) {
  TempFolder folder;
  const int64_t now = minutes_ago(0);
  const int64_t day = 24 * 3'600'000LL;
  const std::string name =
      "timeline-" + std::to_string(now - 600'000) + "-00000000000000aa.journal";
  std::ofstream file(folder.path() / name);
  file << R"({"session": "s", "device": "d"})"
       << "\n";
  const auto line = [&](const std::string& a, const std::string& b, const char* state = "work") {
    file << R"({"a": )" << a << R"(, "b": )" << b << R"(, "s": ")" << state << "\"}\n";
  };
  const auto at = [](int64_t ms) { return std::to_string(ms); };
  line(at(now - 300'000), at(now - 240'000));                     // sound
  line("18446744073709551615", at(now - 200'000));                // wraps to -1 when read as int64
  line("-1", at(now - 190'000));                                  // 1969-12-31T23:59:59.999Z
  line(at(now - 180'000), at(now + 10 * 365 * day), "distract");  // ends ten years on
  line("-9223372036854775808", "9223372036854775807");            // int64's extremes
  line(at(now - 170'000), "9223372036854775807");
  line(at(now - 160'000), at(now - 165'000));           // ends before it starts
  line(at(now - 150'000), "1.5e12");                    // not a whole number
  line(at(now - 3 * day), at(now - 3 * day + 60'000));  // older than any journal still pushed
  line(at(now - 120'000), at(now - 60'000), "idle");    // sound
  file.close();

  auto left = TimelineJournal::leftovers(folder.path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]->segments(),
            (std::vector<ServerSegment>{{now - 300'000, now - 240'000, ActivityState::work},
                                        {now - 120'000, now - 60'000, ActivityState::idle}}));
  // Read as of another time, the window moves with it.
  left.clear();
  EXPECT_EQ(
      TimelineJournal::leftovers(folder.path(), now - 3 * day)[0]->segments(),
      (std::vector<ServerSegment>{{now - 3 * day, now - 3 * day + 60'000, ActivityState::work}}));
}

// The clean-up deletes only in the journal folder itself: a symlink in its
// place is neither read nor cleaned.
TEST(TimelineJournal, AJournalFolderThatIsASymlinkIsNotFollowed) {
  TempFolder folder;
  const auto elsewhere = folder.path() / "elsewhere";
  std::filesystem::create_directory(elsewhere);
  const auto old_file = elsewhere / "timeline-1-a.journal";
  std::ofstream(old_file) << R"({"session": "s", "device": "d"})"
                          << "\n";
  std::filesystem::last_write_time(
      old_file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(72));
  const auto linked = folder.path() / "journals";
  std::filesystem::create_directory_symlink(elsewhere, linked);

  EXPECT_TRUE(TimelineJournal::leftovers(linked).empty());
  EXPECT_TRUE(std::filesystem::exists(old_file));
  EXPECT_FALSE(TimelineJournal::create(linked, "s", "d")) << "nor written through";
  EXPECT_TRUE(TimelineJournal::leftovers(elsewhere).empty());  // its own folder is cleaned
  EXPECT_FALSE(std::filesystem::exists(old_file));
}

}  // namespace
}  // namespace kelvora::testing
