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

ActivityState classified(const DrainedSample& sample, const std::string& profile) {
  const ActivityInput input{sample.appId, sample.domain, sample.section, sample.title};
  return applyIdle(classifyActivity(input, profile), sample.idleSec);
}

}  // namespace

SessionRecorder::SessionRecorder(SessionInfo session, double offsetMs, common::HostBridge& host,
                                 link::BackendClient& backend)
    : session_(std::move(session)), offsetMs_(offsetMs), host_(host), backend_(backend) {}

PageOutcome SessionRecorder::start() { return startTracking(host_); }

PageOutcome SessionRecorder::collect() {
  DrainResult drain = drainSamples(host_);
  if (drain.error) return drain.error;
  if (drain.drained.skipped > 0)
    common::diag("drain_samples",
                 "skipped " + std::to_string(drain.drained.skipped) + " malformed sample(s)");
  for (const DrainedSample& sample : drain.drained.samples) {
    const ActivityState state = classified(sample, session_.profile);
    segments_ = mergeSample(segments_, {sample.ts, state});
    now_ = screens::NowActivity{sample.appName, sample.domain, std::string(to_text(state))};
  }
  return std::nullopt;
}

PageOutcome SessionRecorder::push(const std::string& deviceId) {
  const size_t first = std::min(pushFrom_, segments_.size());
  if (first == segments_.size()) return std::nullopt;
  Json list = Json::array();
  for (size_t i = first; i < segments_.size(); ++i)
    list.push_back(pushedSegment(segments_[i], offsetMs_));
  const link::DbResult result = backend_.rpc(
      "push_desktop_segments",
      {{"p_device", deviceId}, {"p_session", session_.id}, {"p_segments", std::move(list)}});
  if (result.error) return PageError{result.error->message, result.error->code};
  pushFrom_ = segments_.empty() ? 0 : segments_.size() - 1;
  return std::nullopt;
}

PageOutcome SessionRecorder::stop(const std::string& deviceId) {
  if (PageOutcome failed = collect()) return failed;
  (void)push(deviceId);  // the final push is best effort
  return stopTracking(host_);
}

screens::StateTotals SessionRecorder::totals() const {
  screens::StateTotals totals;
  for (const Segment& segment : segments_)
    add_seconds(totals, segment.state,
                static_cast<double>(segment.endTs - segment.startTs) / 1000.0);
  return totals;
}

}  // namespace kelvora::session
