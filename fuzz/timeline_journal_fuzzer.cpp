// A journal left by an earlier run, as the next start reads it back (any
// bytes: the run may have been killed mid-line, the disk may have lost
// blocks, the user may have edited it): the input is the file, read by
// TimelineJournal::leftovers, and what it holds is pushed again.
// Properties: nothing throws; a file without a header or without a
// segment is deleted, else kept; the segments come in start order, each
// starting no later than it ends, with a known state; the pushed form is
// JSON with one entry per segment; a journal written from what was read
// reads back the same, and after a confirmation only the later segments.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link/response_text.hpp"
#include "property_check.hpp"
#include "scratch_folder.hpp"
#include "session/pushed_segment.hpp"
#include "session/timeline_journal.hpp"

using namespace kelvora;
using namespace kelvora::session;
using kelvora::fuzz::hex;
namespace fs = std::filesystem;

namespace {

// The wall time both reads take, so that the same segments lie in the
// window of times a journal may hold.
constexpr int64_t NOW_MS = 1'766'400'000'000;  // 2025-12-22, where the seeds' segments lie

// A folder holding nothing else.
fs::path empty_folder(const char* name) {
  const fs::path folder = kelvora::fuzz::scratch_folder() / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all);
  return folder;
}

std::string describe(const std::vector<ServerSegment>& segments) {
  std::string out;
  for (const ServerSegment& s : segments)
    out += std::to_string(s.start_at) + ".." + std::to_string(s.end_at) + " " +
           std::string(state_text(s.state)) + "\n";
  return out;
}

void check_segments(const std::vector<ServerSegment>& segments, const std::string& input) {
  for (size_t i = 0; i < segments.size(); ++i) {
    const ServerSegment& s = segments[i];
    FUZZ_CHECK(s.start_at <= s.end_at, "segment ends before it starts: " + hex(input));
    FUZZ_CHECK(activity_state_from_text(state_text(s.state)) == s.state, "state " + hex(input));
    if (i > 0)
      FUZZ_CHECK(segments[i - 1].start_at < s.start_at, "segments out of order: " + hex(input));
  }
  const std::optional<Json> pushed = link::parse_json(link::json_text(pushed_segments(segments)));
  FUZZ_CHECK(pushed && pushed->is_array() && pushed->size() == segments.size(),
             "pushed form: " + hex(input));
}

// The segments a journal written with `segments` (and then a confirmation
// of those before `confirmed`, where given) is read back with.
std::vector<std::unique_ptr<TimelineJournal>> written_and_read(const TimelineJournal& read,
                                                               std::optional<int64_t> confirmed) {
  const fs::path folder = empty_folder("written");
  auto created = TimelineJournal::create(folder, read.session_id(), read.deviceId());
  FUZZ_CHECK(created.ok(), "no journal could be made: " + created.error().message);
  std::unique_ptr<TimelineJournal> journal = std::move(*created);
  journal->record(read.segments());
  if (confirmed) journal->confirm_before(*confirmed);
  journal.reset();
  return TimelineJournal::leftovers(folder, NOW_MS);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const fs::path folder = empty_folder("left");
  const fs::path file = folder / "timeline-1766000000000-00000000000000ff.journal";
  {
    std::ofstream out(file, std::ios::binary);
    out.write(input.data(), static_cast<std::streamsize>(input.size()));
  }

  const std::vector<std::unique_ptr<TimelineJournal>> found =
      TimelineJournal::leftovers(folder, NOW_MS);
  FUZZ_CHECK(found.size() <= 1, "more journals than files");
  FUZZ_CHECK(fs::exists(file) == !found.empty(), "kept or deleted wrongly: " + hex(input));
  if (found.empty()) return 0;
  const TimelineJournal& journal = *found.front();
  const std::vector<ServerSegment> segments = journal.segments();
  FUZZ_CHECK(!segments.empty(), "a journal without segments was kept: " + hex(input));
  check_segments(segments, input);

  const auto again = written_and_read(journal, std::nullopt);
  FUZZ_CHECK(again.size() == 1 && again.front()->session_id() == journal.session_id() &&
                 again.front()->deviceId() == journal.deviceId(),
             "identifiers not read back: " + hex(input));
  FUZZ_CHECK(again.front()->segments() == segments,
             "segments not read back: " + hex(input) + "\nread\n" + describe(segments) +
                 "read again\n" + describe(again.front()->segments()));

  const int64_t confirmed = segments[segments.size() / 2].start_at;
  std::vector<ServerSegment> later;
  for (const ServerSegment& s : segments)
    if (s.start_at >= confirmed) later.push_back(s);
  const auto rest = written_and_read(journal, confirmed);
  FUZZ_CHECK(rest.size() == 1 && rest.front()->segments() == later,
             "confirmation not read back: " + hex(input));
  return 0;
}
