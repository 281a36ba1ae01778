#include "session/session_recorder.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "common/diag.hpp"
#include "common/timings.hpp"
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
                                 std::unique_ptr<TimelineJournal> journal,
                                 std::shared_ptr<tracker::SampleBuffer> samples)
    : session_(std::move(session)),
      offsetMs_(offsetMs),
      host_(host),
      backend_(backend),
      clock_(clock),
      journal_(std::move(journal)),
      samples_(std::move(samples)),
      lastWallLead_(wallLead()),
      runFloor_(std::numeric_limits<int64_t>::min()) {}

common::Result<void> SessionRecorder::start() { return startTracking(host_); }

common::Result<void> SessionRecorder::collect() {
  DrainResult drain = drainSamples(host_, samples_.get());
  if (!drain) return common::failure(drain.error());
  const tracker::ReadSamples& drained = *drain;
  if (drained.skipped > 0)
    common::diag_warning(
        common::DiagCategory::engine,
        "drain_samples: skipped " + std::to_string(drained.skipped) + " malformed sample(s)");
  size_t firstChanged = segments_.empty() ? 0 : segments_.size() - 1;
  bool changed = false;
  for (const tracker::Sample& sample : drained.samples) {
    const auto ts = static_cast<int64_t>(sample.ts);  // both drains keep it in the signed range
    const ActivityState state = classified(sample, session_.profile);
    now_ = screens::NowActivity{sample.appName, sample.domain, std::string(stateText(state))};
    if (const std::optional<NewRun> run = segments_.empty() ? std::nullopt : stepSeenAt(ts)) {
      if (changed) journalChanges(firstChanged);  // the old run's last changes, on its offset
      startRun(run->offsetMs, run->why);
      firstChanged = 0;
      changed = false;
    }
    if (serverInstantMs(ts, offsetMs_) >= session_.endsAt) continue;  // past the session's end
    segments_ = mergeSample(segments_, {ts, state});
    changed = true;
  }
  if (changed) journalChanges(firstChanged);
  return {};
}

std::optional<SessionRecorder::NewRun> SessionRecorder::stepSeenAt(int64_t ts) const {
  const int64_t stepMin = common::to_ms(common::WALL_STEP_BACK);
  const int64_t gap = common::to_ms(common::NEW_RUN_MIN_GAP);
  const int64_t leadChange = wallLead() - lastWallLead_;
  const int64_t sinceEnd = ts - segments_.back().endTs;
  if (sinceEnd < -stepMin && -leadChange > stepMin) {
    // Set back: the step as the boot clock saw it; at least what the sample shows.
    const int64_t step = std::max(-leadChange, -sinceEnd + gap);
    return NewRun{offsetMs_ + static_cast<double>(step),
                  "the wall clock went back by " + std::to_string(step / 1000) + " s"};
  }
  if (leadChange > stepMin) {
    // Set forward: at most what the sample shows, so the runs do not overlap.
    const int64_t step = std::min(leadChange, sinceEnd - gap);
    if (step <= stepMin) return std::nullopt;
    return NewRun{offsetMs_ - static_cast<double>(step),
                  "the wall clock went forward by " + std::to_string(step / 1000) + " s"};
  }
  return std::nullopt;
}

void SessionRecorder::followServerOffset(double offsetMs) {
  if (!std::isfinite(offsetMs) ||
      std::abs(offsetMs - offsetMs_) <= common::to_ms(common::OFFSET_FOLLOW_MIN))
    return;
  startRun(offsetMs, "the server clock's offset moved by " +
                         std::to_string(static_cast<int64_t>(offsetMs - offsetMs_) / 1000) + " s");
}

ServerSegment SessionRecorder::onServer(const Segment& segment) const {
  ServerSegment s = serverSegment(segment, offsetMs_);
  s.startAt = std::max(s.startAt, runFloor_);
  s.endAt = std::max(s.endAt, s.startAt);
  s.endAt = std::min(s.endAt, session_.endsAt);
  s.startAt = std::min(s.startAt, s.endAt);
  return s;
}

void SessionRecorder::journalChanges(size_t firstChanged) {
  if (!journal_) return;
  std::vector<ServerSegment> changed;
  for (size_t i = firstChanged; i < segments_.size(); ++i)
    changed.push_back(onServer(segments_[i]));
  journal_->record(changed);
}

void SessionRecorder::startRun(double offsetMs, const std::string& why) {
  if (!segments_.empty()) {
    for (size_t i = std::min(pushFrom_, segments_.size()); i < segments_.size(); ++i)
      earlierRuns_.push_back(onServer(segments_[i]));
    earlierTotals_ = totals();
    runFloor_ = onServer(segments_.back()).endAt + common::to_ms(common::NEW_RUN_MIN_GAP);
  }
  common::diag_info(common::DiagCategory::engine, why + "; a new run of the timeline starts");
  offsetMs_ = offsetMs;
  lastWallLead_ = wallLead();
  segments_.clear();
  pushFrom_ = 0;
}

std::vector<ServerSegment> SessionRecorder::unconfirmed() const {
  if (allConfirmed_) return {};
  std::vector<ServerSegment> out = earlierRuns_;
  for (size_t i = std::min(pushFrom_, segments_.size()); i < segments_.size(); ++i)
    out.push_back(onServer(segments_[i]));
  return out;
}

namespace {

// A refusal that may mean "too many at once" rather than "these are wrong".
bool refused_for_size(const link::DbError& error, std::size_t sent) {
  return error.status == 413 || (sent > 1 && error.status == 400 && error.code == "22023");
}

}  // namespace

ChunkedPush pushSegments(link::BackendClient& backend, const std::string& deviceId,
                         const std::string& sessionId, const std::vector<ServerSegment>& segments,
                         std::size_t& chunkLimit) {
  ChunkedPush pushed;
  chunkLimit = std::max<std::size_t>(chunkLimit, 1);
  while (pushed.accepted < segments.size()) {
    const std::size_t count = std::min(chunkLimit, segments.size() - pushed.accepted);
    const auto first = segments.begin() + static_cast<std::ptrdiff_t>(pushed.accepted);
    const std::vector<ServerSegment> chunk(first, first + static_cast<std::ptrdiff_t>(count));
    const link::DbResult result = backend.rpc(
        "push_desktop_segments",
        {{"p_device", deviceId}, {"p_session", sessionId}, {"p_segments", pushedSegments(chunk)}});
    if (result) {
      pushed.accepted += count;
      continue;
    }
    if (refused_for_size(result.error(), count)) {
      chunkLimit = count / 2;
      common::diag_warning(common::DiagCategory::link,
                           std::to_string(count) + " segments were refused at once (" +
                               result.error().message + "); sending at most " +
                               std::to_string(chunkLimit) + " a push");
      continue;
    }
    pushed.result = common::failure(result.error().message, result.error().code);
    break;
  }
  return pushed;
}

common::Result<void> SessionRecorder::push(const std::string& deviceId) {
  const std::vector<ServerSegment> sending = unconfirmed();
  if (sending.empty()) return {};
  const ChunkedPush pushed = pushSegments(backend_, deviceId, session_.id, sending, chunkLimit_);
  if (pushed.accepted > 0) confirm(pushed.accepted, pushed.accepted == sending.size());
  return pushed.result;
}

void SessionRecorder::confirm(std::size_t accepted, bool all) {
  if (all) {
    earlierRuns_.clear();
    pushFrom_ = segments_.empty() ? 0 : segments_.size() - 1;  // the last one may grow: sent again
  } else {
    const std::size_t fromEarlier = std::min(accepted, earlierRuns_.size());
    earlierRuns_.erase(earlierRuns_.begin(),
                       earlierRuns_.begin() + static_cast<std::ptrdiff_t>(fromEarlier));
    pushFrom_ = std::min(std::min(pushFrom_, segments_.size()) + (accepted - fromEarlier),
                         segments_.size());
  }
  const std::vector<ServerSegment> left = unconfirmed();
  if (journal_ && !left.empty()) journal_->confirmBefore(left.front().startAt);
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
