#pragma once
// SessionRecorder: records this computer's activity for one running
// session. It keeps the sampler on, folds every drained sample into the
// session's timeline (classified under the session's profile, idle after
// 180 s without input) and pushes the unconfirmed segments, moved onto the
// server clock with one fixed offset, when the controller asks.
//
// Push bookkeeping: `pushFrom` is the first segment the next push sends. It
// moves only after the backend accepted a push, and then to the last segment
// of that push, which may still grow and is therefore always sent again
// (with the same start_at and state). A failed push leaves it alone, so the
// next push repeats everything not yet confirmed: nothing is lost while the
// recorder lives.
//
// Runs: a wall clock set back by more than common::WALL_STEP_BACK would put new
// samples before the timeline's end, where the merge drops them. Such a
// sample, when the monotonic clock confirms the step, starts a fresh run instead, with its own offset (the old one plus
// the step, as the monotonic clock measures it); the old run's unconfirmed
// segments, already on the server clock, are sent ahead of the new run's
// until the backend accepts them.
//
// With a journal, every new or grown segment and every accepted push is
// written to it (timeline_journal.hpp); after a successful final push the
// journal is deleted.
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
#include "link/backend_client.hpp"
#include "screens/activity_summary.hpp"
#include "session/pushed_segment.hpp"
#include "session/session_info.hpp"
#include "session/timeline_journal.hpp"
#include "session/timeline.hpp"

namespace kelvora::session {

// Sends `segments` with push_desktop_segments.
// Its error carries the backend's message and code.
common::Result<void> pushSegments(link::BackendClient& backend, const std::string& deviceId,
                                  const std::string& sessionId, const std::vector<ServerSegment>& segments);

class SessionRecorder {
 public:
  SessionRecorder(SessionInfo session, double offsetMs, common::HostBridge& host,
                  link::BackendClient& backend, common::Clock& clock,
                  std::unique_ptr<TimelineJournal> journal = nullptr);
  SessionRecorder(const SessionRecorder&) = delete;
  SessionRecorder& operator=(const SessionRecorder&) = delete;

  // start_tracking.
  common::Result<void> start();
  // Drains the sampler and folds each sample in, in order. A failed drain
  // changes nothing.
  common::Result<void> collect();
  // Sends segments[pushFrom..] with push_desktop_segments; no call when
  // there is nothing to send.
  common::Result<void> push(const std::string& deviceId);
  // A last collect, a last push whose failure is swallowed, then
  // stop_tracking. A failed drain ends it there (no push, sampler left on).
  // What the final push could not deliver stays in unconfirmed().
  common::Result<void> stop(const std::string& deviceId);

  // What the next push would send: the earlier runs' unconfirmed segments,
  // then the current run's from pushFrom. Empty once a final push was accepted.
  std::vector<ServerSegment> unconfirmed() const;
  // The journal, handed to whoever goes on pushing after the recorder.
  std::unique_ptr<TimelineJournal> takeJournal() { return std::move(journal_); }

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
  // The wall clock went back before the sample at `sampleTs`: the segments
  // so far end a run, and a new one starts.
  void startRun(int64_t sampleTs);
  // The wall clock's lead over the monotonic one.
  int64_t wallLead() const { return clock_.now_ms() - clock_.mono_ms(); }
  void journalChanges(size_t firstChanged);

  SessionInfo session_;
  double offsetMs_;
  common::HostBridge& host_;
  link::BackendClient& backend_;
  common::Clock& clock_;
  std::unique_ptr<TimelineJournal> journal_;
  std::vector<Segment> segments_;
  size_t pushFrom_ = 0;
  std::optional<screens::NowActivity> now_;
  std::vector<ServerSegment> earlierRuns_;  // unconfirmed, on the server clock
  screens::StateTotals earlierTotals_;
  int64_t lastWallLead_;
  bool allConfirmed_ = false;
};

}  // namespace kelvora::session
