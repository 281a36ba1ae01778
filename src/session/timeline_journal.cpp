#include "session/timeline_journal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "common/diag.hpp"
#include "common/json.hpp"
#include "common/read_regular_file.hpp"
#include "common/replace_file.hpp"
#include "common/timings.hpp"
#include "link/file_store.hpp"

namespace kelvora::session {
namespace {

constexpr std::string_view FILE_PREFIX = "timeline-";
constexpr std::string_view FILE_SUFFIX = ".journal";
constexpr std::size_t MAX_FILE_BYTES = 8 * 1024 * 1024;

std::string one_line(const Json& value) {
  return value.dump(-1, ' ', true, Json::error_handler_t::replace) + "\n";
}

std::string header_line(const std::string& session_id, const std::string& deviceId) {
  return one_line({{"session", session_id}, {"device", deviceId}});
}

std::string segment_line(const ServerSegment& s) {
  return one_line({{"a", s.start_at}, {"b", s.end_at}, {"s", std::string(state_text(s.state))}});
}

// A name nobody else picks: the wall time and 64 random bits.
std::string fresh_name() {
  std::random_device device;
  const uint64_t bits = (static_cast<uint64_t>(device()) << 32) ^ device();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits));
  return std::string(FILE_PREFIX) + std::to_string(ms) + "-" + hex + std::string(FILE_SUFFIX);
}

bool is_journal_name(const std::string& name) {
  return name.starts_with(FILE_PREFIX) && name.ends_with(FILE_SUFFIX) &&
         std::all_of(name.begin(), name.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.'; });
}

// A whole number that fits an int64 (a larger unsigned one would wrap).
std::optional<int64_t> whole_member(const Json& line, const char* key) {
  const auto it = line.find(key);
  if (it == line.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
    return std::nullopt;
  return it->get<int64_t>();
}

int64_t wall_now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The server times a journal's segments can hold: from the oldest journal
// still pushed to now, give or take how far the server's clock may be from
// this computer's. A journal is a file anyone could have edited; what lies
// outside is dropped.
struct TimeWindow {
  int64_t from = 0;
  int64_t to = 0;
  bool holds(int64_t a, int64_t b) const { return from <= a && a <= b && b <= to; }
};

TimeWindow window_at(int64_t now_ms) {
  const int64_t slack = common::to_ms(common::JOURNAL_CLOCK_SLACK);
  return {now_ms - common::to_ms(common::JOURNAL_MAX_AGE) - slack, now_ms + slack};
}

std::optional<ServerSegment> segment_of(const Json& line, const TimeWindow& window) {
  const auto a = whole_member(line, "a");
  const auto b = whole_member(line, "b");
  const auto state = line.contains("s") && line["s"].is_string()
                         ? activity_state_from_text(line["s"].get<std::string>())
                         : std::nullopt;
  if (!a || !b || !state || !window.holds(*a, *b)) return std::nullopt;
  return ServerSegment{*a, *b, *state};
}

// The folder itself, not a symlink to another one: its clean-up deletes.
bool is_own_folder(const std::filesystem::path& folder) {
  struct stat info {};
  return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int open_for_append(const std::filesystem::path& file, int extra_flags) {
  return ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | extra_flags, 0600);
}

}  // namespace

TimelineJournal::TimelineJournal(std::filesystem::path file, std::string session_id,
                                 std::string deviceId)
    : file_(std::move(file)), session_id_(std::move(session_id)), deviceId_(std::move(deviceId)) {}

TimelineJournal::~TimelineJournal() {
  flush();
  if (fd_ >= 0) ::close(fd_);
}

common::Result<std::unique_ptr<TimelineJournal>> TimelineJournal::create(
    const std::filesystem::path& folder, const std::string& session_id,
    const std::string& deviceId) {
  if (!link::make_private_folder(folder))
    return common::failure("the journal folder cannot be made");
  std::unique_ptr<TimelineJournal> journal(
      new TimelineJournal(folder / fresh_name(), session_id, deviceId));
  journal->fd_ = open_for_append(journal->file_, O_CREAT | O_EXCL);
  if (journal->fd_ < 0 || !journal->append(header_line(session_id, deviceId))) {
    return common::failure("the journal cannot be written");
  }
  return journal;
}

std::vector<std::unique_ptr<TimelineJournal>> TimelineJournal::leftovers(
    const std::filesystem::path& folder, std::optional<int64_t> now_ms) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  if (!is_own_folder(folder)) return {};
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (is_journal_name(name) && entry.is_regular_file(error) && !entry.is_symlink(error))
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());  // the names begin with the creation time
  const auto now = std::filesystem::file_time_type::clock::now();
  const TimeWindow window = window_at(now_ms.value_or(wall_now_ms()));
  std::vector<std::unique_ptr<TimelineJournal>> found;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto& path = files[i];
    const auto age = now - std::filesystem::last_write_time(path, error);
    const bool too_old = error || age > common::JOURNAL_MAX_AGE;
    const bool surplus = files.size() - i > MAX_LEFTOVERS;
    const std::optional<std::string> contents =
        too_old || surplus ? std::nullopt : common::read_regular_file(path, MAX_FILE_BYTES);
    std::istringstream in(contents.value_or(""));
    std::string text;
    std::unique_ptr<TimelineJournal> journal;
    while (std::getline(in, text)) {
      const Json line = Json::parse(text, nullptr, false);
      if (!line.is_object()) continue;  // a line cut short by the crash
      if (!journal) {
        if (!line.contains("session") || !line["session"].is_string() || !line.contains("device") ||
            !line["device"].is_string())
          break;
        journal.reset(new TimelineJournal(path, line["session"], line["device"]));
        continue;
      }
      if (const auto ok = whole_member(line, "ok")) {
        journal->segments_.erase(journal->segments_.begin(), journal->segments_.lower_bound(*ok));
        continue;
      }
      if (const auto segment = segment_of(line, window))
        journal->segments_[segment->start_at] = *segment;
    }
    if (!journal || journal->segments_.empty()) {
      std::filesystem::remove(path, error);
      continue;
    }
    journal->fd_ = open_for_append(path, 0);
    found.push_back(std::move(journal));
  }
  return found;
}

std::vector<ServerSegment> TimelineJournal::segments() const {
  std::vector<ServerSegment> out;
  out.reserve(segments_.size());
  for (const auto& [start, segment] : segments_) out.push_back(segment);
  return out;
}

bool TimelineJournal::append(const std::string& lines) {
  if (fd_ < 0 || discarded_) return false;
  const off_t before = ::lseek(fd_, 0, SEEK_END);
  const std::string text = cut_line_ ? "\n" + lines : lines;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      // A cut line is taken off again; where that fails, the next write
      // starts with a line break, so the reader skips it alone.
      if (done > 0 && (before < 0 || ::ftruncate(fd_, before) != 0)) cut_line_ = true;
      errno = error;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  cut_line_ = false;
  bytes_ += text.size();
  return true;
}

void TimelineJournal::report_write(bool written, int error) {
  if (written == !failing_) return;
  failing_ = !written;
  if (failing_) {
    common::diag_warning(common::DiagCategory::journal,
                         file_.filename().string() + " cannot be written (" + std::strerror(error) +
                             "); what it misses is kept and written again with the next change");
  } else {
    common::diag_info(common::DiagCategory::journal,
                      file_.filename().string() + " is written again");
  }
}

void TimelineJournal::write(const std::string& lines) {
  if (fd_ < 0 || discarded_) return;
  if (rewrite_whole_) {
    compact();
    return;
  }
  unwritten_ += lines;
  if (unwritten_.empty()) return;
  const bool written = append(unwritten_);
  report_write(written, errno);
  if (written) {
    unwritten_.clear();
    if (bytes_ > compact_at_) compact();
  } else if (unwritten_.size() > COMPACT_AFTER_BYTES) {
    // The segments themselves are all in memory: a whole rewrite holds them.
    unwritten_.clear();
    rewrite_whole_ = true;
  }
}

bool TimelineJournal::needs_line(const ServerSegment& s, int64_t newest_start) const {
  const bool last_line_of = last_line_ && last_line_->start_at == s.start_at;
  if (s.start_at == newest_start) {
    return !last_line_of || last_line_->state != s.state || s.end_at < last_line_->end_at ||
           s.end_at - last_line_->end_at >= common::to_ms(common::JOURNAL_GROWTH_LINE_EVERY);
  }
  // An earlier segment: a line unless the file has it as it stands.
  const auto known = segments_.find(s.start_at);
  const bool on_file =
      known != segments_.end() && known->second == s && !(last_line_of && *last_line_ != s);
  return !on_file;
}

void TimelineJournal::record(const std::vector<ServerSegment>& changed) {
  if (changed.empty() || discarded_) return;
  const int64_t newest_start = segments_.empty()
                                   ? changed.back().start_at
                                   : std::max(changed.back().start_at, segments_.rbegin()->first);
  std::string lines;
  for (const ServerSegment& s : changed) {
    if (needs_line(s, newest_start)) {
      lines += segment_line(s);
      if (s.start_at == newest_start) last_line_ = s;
    }
    segments_[s.start_at] = s;
  }
  while (segments_.size() > MAX_SEGMENTS) segments_.erase(segments_.begin());
  write(lines);
}

void TimelineJournal::flush() {
  if (discarded_ || !last_line_) return;
  const auto it = segments_.find(last_line_->start_at);
  if (it != segments_.end() && it->second != *last_line_) {
    last_line_ = it->second;
    write(segment_line(it->second));
  } else {
    write("");  // what a failed write left
  }
}

void TimelineJournal::confirm_before(int64_t start_at) {
  if (discarded_) return;
  const auto end = segments_.lower_bound(start_at);
  if (end == segments_.begin()) return;  // nothing newly accepted: the file needs no line
  segments_.erase(segments_.begin(), end);
  write(one_line({{"ok", start_at}}));
}

void TimelineJournal::compact() {
  std::string text = header_line(session_id_, deviceId_);
  for (const auto& [start, segment] : segments_) text += segment_line(segment);
  common::trace(common::DiagCategory::journal, [&] {
    return file_.filename().string() + " rewritten whole: " + std::to_string(bytes_) + " to " +
           std::to_string(text.size()) + " bytes, " + std::to_string(segments_.size()) +
           " segments";
  });
  if (const auto failed = common::replace_file(file_, text, 0600, common::FileFlush::page_cache)) {
    report_write(false, failed->error);
    // The old file stays and goes on growing; the next try waits for as much growth again.
    compact_at_ = bytes_ + COMPACT_AFTER_BYTES;
    return;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = open_for_append(file_, 0);
  report_write(fd_ >= 0, errno);
  bytes_ = text.size();
  compact_at_ = std::max(COMPACT_AFTER_BYTES, 2 * bytes_);
  if (!segments_.empty()) last_line_ = segments_.rbegin()->second;
  unwritten_.clear();
  rewrite_whole_ = false;
  cut_line_ = false;
}

void TimelineJournal::discard() {
  if (discarded_) return;
  discarded_ = true;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  std::error_code error;
  std::filesystem::remove(file_, error);
}

}  // namespace kelvora::session
