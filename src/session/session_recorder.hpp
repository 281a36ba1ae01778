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
// Reaches the host only through callHost and the backend only through the
// BackendClient; both must outlive the recorder. Page thread only.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/host_bridge.hpp"
#include "link/backend_client.hpp"
#include "screens/activity_summary.hpp"
#include "session/page_error.hpp"
#include "session/session_info.hpp"
#include "session/timeline.hpp"

namespace kelvora::session {

class SessionRecorder {
 public:
  SessionRecorder(SessionInfo session, double offsetMs, common::HostBridge& host,
                  link::BackendClient& backend);
  SessionRecorder(const SessionRecorder&) = delete;
  SessionRecorder& operator=(const SessionRecorder&) = delete;

  // start_tracking.
  PageOutcome start();
  // Drains the sampler and folds each sample in, in order. A failed drain
  // changes nothing.
  PageOutcome collect();
  // Sends segments[pushFrom..] with push_desktop_segments; no call when
  // there is nothing to send.
  PageOutcome push(const std::string& deviceId);
  // A last collect, a last push whose failure is swallowed, then
  // stop_tracking. A failed drain ends it there (no push, sampler left on).
  PageOutcome stop(const std::string& deviceId);

  // Seconds per state over the timeline; pauses between segments count for none.
  screens::StateTotals totals() const;
  // The last collected sample, also one the merge dropped as late.
  const std::optional<screens::NowActivity>& now() const { return now_; }

  const SessionInfo& session() const { return session_; }
  double offsetMs() const { return offsetMs_; }
  const std::vector<Segment>& segments() const { return segments_; }
  size_t pushFrom() const { return pushFrom_; }

 private:
  SessionInfo session_;
  double offsetMs_;
  common::HostBridge& host_;
  link::BackendClient& backend_;
  std::vector<Segment> segments_;
  size_t pushFrom_ = 0;
  std::optional<screens::NowActivity> now_;
};

}  // namespace kelvora::session
