#pragma once
// SessionRecorder: records this computer's activity for one running
// session. It keeps the sampler on, folds every drained sample into the
// session's timeline (classified under the session's profile, idle after
// common::IDLE_AFTER without input) and pushes the unconfirmed segments, moved onto the
// server clock with one fixed offset, when the controller asks.
//
// Push bookkeeping: `pushFrom` is the first segment the next push sends. It
// moves only after the backend accepted a push, and then to the last segment
// of that push, which may still grow and is therefore always sent again
// (with the same start_at and state). A failed push leaves it alone, so the
// next push repeats everything not yet confirmed: nothing is lost while the
// recorder lives.
//
// Runs: the segments are moved onto the server clock with the run's offset.
// A new run, with a new offset, starts when
//  - a sample lies more than common::WALL_STEP_BACK before the timeline's
//    end and the boot clock confirms the wall clock was set back (the new
//    offset is the old one plus the step, at least enough that the runs do
//    not overlap);
//  - a sample lies past the timeline's end by about as much as the wall
//    clock's lead over the boot clock grew: the wall clock was set forward
//    (a suspend moves both clocks alike, so it never counts as a step);
//  - a poll measured an offset more than common::OFFSET_FOLLOW_MIN away
//    from the run's (follow_server_offset): the clock was wrong and is now
//    right, or the server's moved.
// A new run never starts before the previous run's end on the server clock.
// The earlier runs' unconfirmed segments, already on the server clock, are
// sent ahead of the new run's until the backend accepts them.
//
// Nothing is recorded at or past the session's end (on the server clock),
// also while the polls that would end the session fail.
//
// Pushes go in chunks of at most common::MAX_SEGMENTS_PER_PUSH, oldest
// first; each accepted chunk is confirmed at once, and a chunk refused as
// too large is split.
//
// With a journal, every new or grown segment and every accepted chunk is
// given to it (timeline_journal.hpp); after a successful final push the
// journal is deleted.
//
// Takes the samples from the sampler's buffer in process when given one,
// else through drain_samples.
//
// Reaches the host only through callHost and the backend only through the
// BackendClient; both must outlive the recorder. engine thread only.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "common/host_bridge.hpp"
#include "common/result.hpp"
#include "common/timings.hpp"
#include "link/backend_client.hpp"
#include "screens/activity_summary.hpp"
#include "session/pushed_segment.hpp"
#include "session/session_info.hpp"
#include "session/timeline.hpp"
#include "session/timeline_journal.hpp"
#include "tracker/sample_buffer.hpp"

namespace kelvora::session {

// How far a push in chunks got: how many of the segments, oldest first, the
// backend accepted, and the refusal that stopped it (the backend's message
// and code), if any.
struct ChunkedPush {
  std::size_t accepted = 0;
  common::Result<void> result;
};

// Sends `segments` with push_desktop_segments, at most `chunk_limit` a call,
// oldest first, until one call fails. A chunk refused as too large (413, or
// an invalid-argument refusal of more than one segment) is halved, and
// `chunk_limit` with it, before it is sent again.
ChunkedPush push_segments(link::BackendClient& backend, const std::string& deviceId,
                          const std::string& session_id, const std::vector<ServerSegment>& segments,
                          std::size_t& chunk_limit);

class SessionRecorder {
 public:
  SessionRecorder(SessionInfo session, double offsetMs, common::HostBridge& host,
                  link::BackendClient& backend, common::Clock& clock,
                  std::unique_ptr<TimelineJournal> journal = nullptr,
                  std::shared_ptr<tracker::SampleBuffer> samples = nullptr);
  SessionRecorder(const SessionRecorder&) = delete;
  SessionRecorder& operator=(const SessionRecorder&) = delete;

  // start_tracking.
  common::Result<void> start();
  // Drains the sampler and folds each sample in, in order. A failed drain
  // changes nothing.
  common::Result<void> collect();
  // Sends what unconfirmed() holds with push_desktop_segments, in chunks;
  // no call when there is nothing to send.
  common::Result<void> push(const std::string& deviceId);
  // A poll measured `offsetMs` as the server clock's lead over this
  // computer's: a new run starts when it moved from the run's.
  void follow_server_offset(double offsetMs);
  // A poll returned the same session with this end (server clock).
  void set_ends_at(int64_t endsAt) { session_.endsAt = endsAt; }
  // A last collect, a last push whose failure is swallowed, then
  // stop_tracking. A failed drain ends it there (no push, sampler left on).
  // What the final push could not deliver stays in unconfirmed().
  common::Result<void> stop(const std::string& deviceId);

  // What the next push would send: the earlier runs' unconfirmed segments,
  // then the current run's from pushFrom. Empty once a final push was accepted.
  std::vector<ServerSegment> unconfirmed() const;
  // The journal, handed to whoever goes on pushing after the recorder.
  std::unique_ptr<TimelineJournal> take_journal() {
    if (journal_) journal_->flush();
    return std::move(journal_);
  }

  // Seconds per state over the timeline; pauses between segments count for none.
  screens::StateTotals totals() const;
  // The last collected sample, also one the merge dropped as late.
  const std::optional<screens::NowActivity>& now() const { return now_; }

  const SessionInfo& session() const { return session_; }
  // The current run's offset and segments.
  double offsetMs() const { return offsetMs_; }
  const std::vector<Segment>& segments() const { return segments_; }
  size_t pushFrom() const { return pushFrom_; }

 private:
  // The segments so far end a run; a new one starts with `offsetMs`.
  void start_run(double offsetMs, const std::string& why);
  struct NewRun {
    double offsetMs;
    std::string why;
  };
  // The run a sample at `ts` starts when it shows the wall clock stepped
  // (back or forward) since the current run began; none otherwise.
  std::optional<NewRun> step_seen_at(int64_t ts) const;
  // `segment` on the server clock: within the run's floor and the session's end.
  ServerSegment on_server(const Segment& segment) const;
  // The backend accepted the first `accepted` of unconfirmed() (`all`: every one).
  void confirm(std::size_t accepted, bool all);
  // The wall clock's lead over the boot clock.
  int64_t wall_lead() const { return clock_.now_ms() - clock_.boot_ms(); }
  void journal_changes(size_t first_changed);

  SessionInfo session_;
  double offsetMs_;
  common::HostBridge& host_;
  link::BackendClient& backend_;
  common::Clock& clock_;
  std::unique_ptr<TimelineJournal> journal_;
  std::shared_ptr<tracker::SampleBuffer> samples_;  // null: drained through the host
  std::vector<Segment> segments_;
  size_t pushFrom_ = 0;
  std::optional<screens::NowActivity> now_;
  std::vector<ServerSegment> earlier_runs_;  // unconfirmed, on the server clock
  screens::StateTotals earlier_totals_;
  int64_t last_wall_lead_;  // wall_lead() when the current run began
  int64_t run_floor_;       // server ms the current run's segments start at or after
  std::size_t chunk_limit_ = common::MAX_SEGMENTS_PER_PUSH;
  bool all_confirmed_ = false;
};

}  // namespace kelvora::session
