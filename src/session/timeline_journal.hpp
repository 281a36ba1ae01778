#pragma once
// The journal of a session's unconfirmed timeline: what a recorder has
// recorded that the backend has not accepted yet, on the server clock, in a
// file of its own (mode 0600) in the user's state folder. A crash, a kill
// or a long outage therefore loses no recorded second: after a restart the
// leftover journals are pushed again.
//
// Only the session and device identifiers, states and times are written;
// never an application, a site or a title. The file is append-only (one
// JSON object a line) and is rewritten whole once it grows past twice its
// last rewritten size (at least COMPACT_AFTER_BYTES), holding at most
// MAX_SEGMENTS segments. No fsync, not even when rewriting: the page cache
// outlives the process, which is the failure this guards against.
//
// A segment gets a line when it starts, when its state changes and when it
// is followed by a newer one; the growing end only once it has grown by
// common::JOURNAL_GROWTH_LINE_EVERY since its last line. A crash therefore
// loses at most that much of the growing end (plus what the recorder had
// not drained yet); a clean end writes the rest (flush, the destructor).
//
// A write that fails (a full disk) is reported once and retried with the
// next one; what it could not write stays in memory meanwhile. A write cut
// short is cut off the file again (or, failing that, ended by the next
// write's line break), so that no two lines are ever glued together.
//
//   {"session": "<id>", "device": "<id>"}     first line
//   {"a": <start ms>, "b": <end ms>, "s": "work"}   a segment (a later line with the same start
//   wins)
//   {"ok": <start ms>}                          segments starting before it were accepted
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "session/pushed_segment.hpp"

namespace kelvora::session {

class TimelineJournal {
 public:
  static constexpr std::size_t COMPACT_AFTER_BYTES = 256 * 1024;
  static constexpr std::size_t MAX_SEGMENTS = 20'000;
  // Leftovers older than common::JOURNAL_MAX_AGE are deleted, not pushed.
  static constexpr std::size_t MAX_LEFTOVERS = 16;

  // A new journal in `folder` (created 0700), or why none can be written.
  static common::Result<std::unique_ptr<TimelineJournal>> create(
      const std::filesystem::path& folder, const std::string& session_id,
      const std::string& deviceId);
  // The journals left in `folder` by an earlier run, oldest first, with what
  // they hold; unreadable, empty, too old or surplus files are deleted. Only
  // segments from JOURNAL_MAX_AGE and JOURNAL_CLOCK_SLACK before `now_ms` (the
  // wall time; none: the system's) to the slack after it are read back. A
  // folder that is a symlink is neither read nor cleaned.
  static std::vector<std::unique_ptr<TimelineJournal>> leftovers(
      const std::filesystem::path& folder, std::optional<int64_t> now_ms = std::nullopt);

  ~TimelineJournal();
  TimelineJournal(const TimelineJournal&) = delete;
  TimelineJournal& operator=(const TimelineJournal&) = delete;

  const std::string& session_id() const { return session_id_; }
  const std::string& deviceId() const { return deviceId_; }
  // The unconfirmed segments, in start order.
  std::vector<ServerSegment> segments() const;
  const std::filesystem::path& file() const { return file_; }

  // New or grown segments, in start order.
  void record(const std::vector<ServerSegment>& changed);
  // Writes the growing end's last value if its line is older.
  void flush();
  // The backend accepted every segment that starts before `start_at`.
  void confirm_before(int64_t start_at);
  // Everything was accepted (or will never be): the file is deleted.
  void discard();

 private:
  TimelineJournal(std::filesystem::path file, std::string session_id, std::string deviceId);
  bool append(const std::string& lines);
  // Appends `lines` after what earlier failures left unwritten, or rewrites
  // the whole file when those grew too large to hold.
  void write(const std::string& lines);
  // Whether `s` must get a line; `newest_start` is the growing end's start.
  bool needs_line(const ServerSegment& s, int64_t newest_start) const;
  void report_write(bool written, int error);
  void compact();

  std::filesystem::path file_;
  std::string session_id_;
  std::string deviceId_;
  std::map<int64_t, ServerSegment> segments_;  // by start
  int fd_ = -1;
  std::size_t bytes_ = 0;
  std::size_t compact_at_ = COMPACT_AFTER_BYTES;
  std::optional<ServerSegment> last_line_;  // the growing end as its last line wrote it
  std::string unwritten_;                   // lines a failed write left for the next
  bool rewrite_whole_ = false;              // unwritten_ grew too large: the next write rewrites
  bool cut_line_ = false;                   // the file may end in a cut line
  bool failing_ = false;                    // the last write failed (reported once)
  bool discarded_ = false;
};

}  // namespace kelvora::session
