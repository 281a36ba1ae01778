#include "common/timings.hpp"
#include "session/session_recorder.hpp"

#include <algorithm>
#include <utility>

#include "common/diag.hpp"
#include "session/classification.hpp"
#include "session/host_commands.hpp"
#include "session/pushed_segment.hpp"

namespace kelvora::session {
namespace {

void add_seconds(screens::StateTotals& totals, ActivityState state, double seconds) {
  switch (state) {
    case ActivityState::work:
      totals.work += seconds;
      break;
    case ActivityState::neutral:
      totals.neutral += seconds;
      break;
    case ActivityState::distract:
      totals.distract += seconds;
      break;
    case ActivityState::unknown:
      totals.unknown += seconds;
      break;
    case ActivityState::idle:
      totals.idle += seconds;
      break;
  }
}

ActivityState classified(const tracker::Sample& sample, const std::string& profile) {
  const ActivityInput input{sample.appId, sample.domain, sample.section, sample.title};
  return applyIdle(classifyActivity(input, profile), sample.idleSec);
}

}  // namespace

SessionRecorder::SessionRecorder(SessionInfo session, double offsetMs, common::HostBridge& host,
                                 link::BackendClient& backend, common::Clock& clock,
                                 std::unique_ptr<TimelineJournal> journal)
    : session_(std::move(session)),
      offsetMs_(offsetMs),
      host_(host),
      backend_(backend),
      clock_(clock),
      journal_(std::move(journal)),
      lastWallLead_(wallLead()) {}

common::Result<void> SessionRecorder::start() { return startTracking(host_); }

common::Result<void> SessionRecorder::collect() {
  DrainResult drain = drainSamples(host_);
  if (!drain) return common::failure(drain.error());
  const tracker::ReadSamples& drained = *drain;
  if (drained.skipped > 0)
    common::diag("drain_samples", "skipped " + std::to_string(drained.skipped) + " malformed sample(s)");
  size_t firstChanged = segments_.empty() ? 0 : segments_.size() - 1;
  for (const tracker::Sample& sample : drained.samples) {
    const auto ts = static_cast<int64_t>(sample.ts);  // read_samples keeps it in the signed range
    if (!segments_.empty() && ts < segments_.back().endTs - common::to_ms(common::WALL_STEP_BACK) &&
        lastWallLead_ - wallLead() > common::to_ms(common::WALL_STEP_BACK)) {
      journalChanges(firstChanged);
      startRun(ts);
      firstChanged = 0;
    }
    const ActivityState state = classified(sample, session_.profile);
    segments_ = mergeSample(segments_, {ts, state});
    now_ = screens::NowActivity{sample.appName, sample.domain, std::string(stateText(state))};
  }
  if (!drained.samples.empty()) journalChanges(firstChanged);
  // Only a new run takes a lower lead: a step back that the engine's clock
  // shows before any drained sample does must still explain the early
  // samples of the next collect.
  lastWallLead_ = std::max(lastWallLead_, wallLead());
  return {};
}

void SessionRecorder::journalChanges(size_t firstChanged) {
  if (!journal_) return;
  std::vector<ServerSegment> changed;
  for (size_t i = firstChanged; i < segments_.size(); ++i) changed.push_back(serverSegment(segments_[i], offsetMs_));
  journal_->record(changed);
}

void SessionRecorder::startRun(int64_t sampleTs) {
  for (size_t i = std::min(pushFrom_, segments_.size()); i < segments_.size(); ++i)
    earlierRuns_.push_back(serverSegment(segments_[i], offsetMs_));
  const screens::StateTotals run = totals();
  earlierTotals_ = run;
  // The step as the monotonic clock saw it; at least what the sample shows.
  const int64_t seen = segments_.back().endTs - sampleTs;
  const int64_t step =
      std::max(lastWallLead_ - wallLead(), seen + common::to_ms(common::NEW_RUN_MIN_GAP));
  common::diag("recorder", "the wall clock went back by " + std::to_string(step / 1000) +
                               " s; a new run of the timeline starts");
  offsetMs_ += static_cast<double>(step);
  lastWallLead_ = wallLead();
  segments_.clear();
  pushFrom_ = 0;
}

std::vector<ServerSegment> SessionRecorder::unconfirmed() const {
  if (allConfirmed_) return {};
  std::vector<ServerSegment> out = earlierRuns_;
  for (size_t i = std::min(pushFrom_, segments_.size()); i < segments_.size(); ++i)
    out.push_back(serverSegment(segments_[i], offsetMs_));
  return out;
}

common::Result<void> pushSegments(link::BackendClient& backend, const std::string& deviceId,
                                  const std::string& sessionId, const std::vector<ServerSegment>& segments) {
  const link::DbResult result =
      backend.rpc("push_desktop_segments",
                  {{"p_device", deviceId}, {"p_session", sessionId}, {"p_segments", pushedSegments(segments)}});
  if (!result) return common::failure(result.error().message, result.error().code);
  return {};
}

common::Result<void> SessionRecorder::push(const std::string& deviceId) {
  const std::vector<ServerSegment> sending = unconfirmed();
  if (sending.empty()) return {};
  if (auto pushed = pushSegments(backend_, deviceId, session_.id, sending); !pushed) return pushed;
  earlierRuns_.clear();
  pushFrom_ = segments_.empty() ? 0 : segments_.size() - 1;
  if (journal_ && !segments_.empty()) journal_->confirmBefore(serverSegment(segments_[pushFrom_], offsetMs_).startAt);
  return {};
}

common::Result<void> SessionRecorder::stop(const std::string& deviceId) {
  if (auto collected = collect(); !collected) return collected;
  // The final push; what it cannot deliver stays in unconfirmed().
  if (unconfirmed().empty() || push(deviceId)) {
    allConfirmed_ = true;
    if (journal_) journal_->discard();
  }
  return stopTracking(host_);
}

screens::StateTotals SessionRecorder::totals() const {
  screens::StateTotals totals = earlierTotals_;
  for (const Segment& segment : segments_)
    add_seconds(totals, segment.state,
                static_cast<double>(segment.endTs - segment.startTs) / 1000.0);
  return totals;
}

}  // namespace kelvora::session
