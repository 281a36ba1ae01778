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
      last_wall_lead_(wall_lead()),
      run_floor_(std::numeric_limits<int64_t>::min()) {}

common::Result<void> SessionRecorder::start() { return start_tracking(host_); }

common::Result<void> SessionRecorder::collect() {
  DrainResult drain = drain_samples(host_, samples_.get());
  if (!drain) return common::failure(drain.error());
  const tracker::ReadSamples& drained = *drain;
  if (drained.skipped > 0)
    common::diag_warning(
        common::DiagCategory::engine,
        "drain_samples: skipped " + std::to_string(drained.skipped) + " malformed sample(s)");
  size_t first_changed = segments_.empty() ? 0 : segments_.size() - 1;
  bool changed = false;
  for (const tracker::Sample& sample : drained.samples) {
    const auto ts = static_cast<int64_t>(sample.ts);  // both drains keep it in the signed range
    const ActivityState state = classified(sample, session_.profile);
    now_ = screens::NowActivity{sample.appName, sample.domain, std::string(state_text(state))};
    if (const std::optional<NewRun> run = segments_.empty() ? std::nullopt : step_seen_at(ts)) {
      if (changed) journal_changes(first_changed);  // the old run's last changes, on its offset
      start_run(run->offsetMs, run->why);
      first_changed = 0;
      changed = false;
    }
    if (server_instant_ms(ts, offsetMs_) >= session_.endsAt) continue;  // past the session's end
    segments_ = mergeSample(segments_, {ts, state});
    changed = true;
  }
  if (changed) journal_changes(first_changed);
  return {};
}

std::optional<SessionRecorder::NewRun> SessionRecorder::step_seen_at(int64_t ts) const {
  const int64_t step_min = common::to_ms(common::WALL_STEP_BACK);
  const int64_t gap = common::to_ms(common::NEW_RUN_MIN_GAP);
  const int64_t lead_change = wall_lead() - last_wall_lead_;
  const int64_t since_end = ts - segments_.back().endTs;
  if (since_end < -step_min && -lead_change > step_min) {
    // Set back: the step as the boot clock saw it; at least what the sample shows.
    const int64_t step = std::max(-lead_change, -since_end + gap);
    return NewRun{offsetMs_ + static_cast<double>(step),
                  "the wall clock went back by " + std::to_string(step / 1000) + " s"};
  }
  if (lead_change > step_min) {
    // Set forward: at most what the sample shows, so the runs do not overlap.
    const int64_t step = std::min(lead_change, since_end - gap);
    if (step <= step_min) return std::nullopt;
    return NewRun{offsetMs_ - static_cast<double>(step),
                  "the wall clock went forward by " + std::to_string(step / 1000) + " s"};
  }
  return std::nullopt;
}

void SessionRecorder::follow_server_offset(double offsetMs) {
  if (!std::isfinite(offsetMs) ||
      std::abs(offsetMs - offsetMs_) <= common::to_ms(common::OFFSET_FOLLOW_MIN))
    return;
  start_run(offsetMs, "the server clock's offset moved by " +
                          std::to_string(static_cast<int64_t>(offsetMs - offsetMs_) / 1000) + " s");
}

ServerSegment SessionRecorder::on_server(const Segment& segment) const {
  ServerSegment s = server_segment(segment, offsetMs_);
  s.start_at = std::max(s.start_at, run_floor_);
  s.end_at = std::max(s.end_at, s.start_at);
  s.end_at = std::min(s.end_at, session_.endsAt);
  s.start_at = std::min(s.start_at, s.end_at);
  return s;
}

void SessionRecorder::journal_changes(size_t first_changed) {
  if (!journal_) return;
  std::vector<ServerSegment> changed;
  for (size_t i = first_changed; i < segments_.size(); ++i)
    changed.push_back(on_server(segments_[i]));
  journal_->record(changed);
}

void SessionRecorder::start_run(double offsetMs, const std::string& why) {
  if (!segments_.empty()) {
    for (size_t i = std::min(pushFrom_, segments_.size()); i < segments_.size(); ++i)
      earlier_runs_.push_back(on_server(segments_[i]));
    earlier_totals_ = totals();
    run_floor_ = on_server(segments_.back()).end_at + common::to_ms(common::NEW_RUN_MIN_GAP);
  }
  common::diag_info(common::DiagCategory::engine, why + "; a new run of the timeline starts");
  offsetMs_ = offsetMs;
  last_wall_lead_ = wall_lead();
  segments_.clear();
  pushFrom_ = 0;
}

std::vector<ServerSegment> SessionRecorder::unconfirmed() const {
  if (all_confirmed_) return {};
  std::vector<ServerSegment> out = earlier_runs_;
  for (size_t i = std::min(pushFrom_, segments_.size()); i < segments_.size(); ++i)
    out.push_back(on_server(segments_[i]));
  return out;
}

namespace {

// A refusal that may mean "too many at once" rather than "these are wrong".
bool refused_for_size(const link::DbError& error, std::size_t sent) {
  return error.status == 413 || (sent > 1 && error.status == 400 && error.code == "22023");
}

}  // namespace

ChunkedPush push_segments(link::BackendClient& backend, const std::string& deviceId,
                          const std::string& session_id, const std::vector<ServerSegment>& segments,
                          std::size_t& chunk_limit) {
  ChunkedPush pushed;
  chunk_limit = std::max<std::size_t>(chunk_limit, 1);
  while (pushed.accepted < segments.size()) {
    const std::size_t count = std::min(chunk_limit, segments.size() - pushed.accepted);
    const auto first = segments.begin() + static_cast<std::ptrdiff_t>(pushed.accepted);
    const std::vector<ServerSegment> chunk(first, first + static_cast<std::ptrdiff_t>(count));
    const link::DbResult result =
        backend.rpc("push_desktop_segments", {{"p_device", deviceId},
                                              {"p_session", session_id},
                                              {"p_segments", pushed_segments(chunk)}});
    if (result) {
      pushed.accepted += count;
      continue;
    }
    if (refused_for_size(result.error(), count)) {
      chunk_limit = count / 2;
      common::diag_warning(common::DiagCategory::link,
                           std::to_string(count) + " segments were refused at once (" +
                               result.error().message + "); sending at most " +
                               std::to_string(chunk_limit) + " a push");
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
  const ChunkedPush pushed = push_segments(backend_, deviceId, session_.id, sending, chunk_limit_);
  if (pushed.accepted > 0) confirm(pushed.accepted, pushed.accepted == sending.size());
  return pushed.result;
}

void SessionRecorder::confirm(std::size_t accepted, bool all) {
  if (all) {
    earlier_runs_.clear();
    pushFrom_ = segments_.empty() ? 0 : segments_.size() - 1;  // the last one may grow: sent again
  } else {
    const std::size_t from_earlier = std::min(accepted, earlier_runs_.size());
    earlier_runs_.erase(earlier_runs_.begin(),
                        earlier_runs_.begin() + static_cast<std::ptrdiff_t>(from_earlier));
    pushFrom_ = std::min(std::min(pushFrom_, segments_.size()) + (accepted - from_earlier),
                         segments_.size());
  }
  const std::vector<ServerSegment> left = unconfirmed();
  if (journal_ && !left.empty()) journal_->confirm_before(left.front().start_at);
}

common::Result<void> SessionRecorder::stop(const std::string& deviceId) {
  if (auto collected = collect(); !collected) return collected;
  // The final push; what it cannot deliver stays in unconfirmed().
  if (unconfirmed().empty() || push(deviceId)) {
    all_confirmed_ = true;
    if (journal_) journal_->discard();
  }
  return stop_tracking(host_);
}

screens::StateTotals SessionRecorder::totals() const {
  screens::StateTotals totals = earlier_totals_;
  for (const Segment& segment : segments_)
    add_seconds(totals, segment.state,
                static_cast<double>(segment.endTs - segment.startTs) / 1000.0);
  return totals;
}

}  // namespace kelvora::session
