#include "session/controller.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "common/diag.hpp"
#include "link/device_link.hpp"
#include "link/pairing.hpp"
#include "screens/linked_screen.hpp"
#include "screens/pairing_screen.hpp"
#include "session/accessibility.hpp"
#include "session/account_label.hpp"
#include "session/autostart.hpp"
#include "session/poll_answer.hpp"

namespace kelvora::session {
namespace {

// Poll errors that mean this computer's sign-in was refused. The client has
// already refreshed a refused token once (see BackendClient::rpc), so a
// token refusal here came for a token the auth server still stands by.
bool means_signed_out(const std::string& code) {
  return code == "42501" || code == link::TOKEN_NOT_DECODED_CODE ||
         code == link::TOKEN_CLAIMS_FAILED_CODE;
}
// a - b, or the nearest end of the range where that does not fit.
int64_t saturated_difference(int64_t a, int64_t b) {
  int64_t out = 0;
  if (!__builtin_sub_overflow(a, b, &out)) return out;
  return a > b ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

int64_t saturated_sum(int64_t a, int64_t b) {
  int64_t out = 0;
  if (!__builtin_add_overflow(a, b, &out)) return out;
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// The backend no longer knows this device.
constexpr std::string_view UNKNOWN_DEVICE = "P0002";

// Due when nothing was done yet or `interval` has passed since `last`.
bool is_due(const std::optional<int64_t>& last, int64_t t, std::chrono::milliseconds interval) {
  return !last || t - *last >= common::to_ms(interval);
}

}  // namespace

Controller::Controller(ControllerParts parts)
    : parts_(std::move(parts)), visible_(parts_.visible) {}

void Controller::start() {
  DeviceInfoResult described = device_info(parts_.host);
  // Without an answer the computer keeps the "other" description, so the
  // pairing screen tells that a code cannot be had instead of staying empty.
  if (!described) common::diag_warning(common::DiagCategory::engine, described.error().message);
  state_.device = described.value_or(DeviceInfo{});

  // A sign-in that merely waits for a token (no network yet) keeps the link.
  const link::SessionResult signed_in = parts_.backend.getSession();
  if (signed_in.signed_out() || !link::isLinked(parts_.device_store)) {
    link::writeDeviceId(parts_.device_store, std::nullopt);
    if (signed_in.session()) (void)parts_.backend.signOut();
    discard_unsent();
    startPairing();
  } else {
    loadAccountLabel();
    restore_journals();
  }
  state_.autostartEnabled = isAutostartEnabled(parts_.host);
  state_.autostart_hint = autostart_hint(parts_.host);  // the desktop's, fixed for the run
  read_accessibility();
  render();
}

void Controller::read_accessibility() {
  if (state_.device.platform == "linux") state_.accessibility_on = accessibility_state(parts_.host);
}

void Controller::turn_on_accessibility() {
  session::turn_on_accessibility(parts_.host);
  read_accessibility();
  render();
}

void Controller::tick() {
  const std::optional<std::string> id = link::readDeviceId(parts_.device_store);
  if (!id) {
    pairingStep();
    render();
    return;
  }
  const int64_t t = parts_.clock.mono_ms();
  if (is_due(state_.lastPollAt, t, common::POLL_INTERVAL)) {
    state_.lastPollAt = t;  // before the call: a failed poll waits its five seconds too
    // The desktop's own settings may turn the switch on too; once it is on,
    // or where there is none, it is not asked again.
    if (state_.accessibility_on == false) read_accessibility();
    if (auto polled = pollSession(*id); !polled) return end_tick_early(polled.error());
  }
  if (state_.recorder) {
    if (auto collected = state_.recorder->collect(); !collected)
      return end_tick_early(collected.error());
    // After the collect: what was sampled before the poll stays on the old offset.
    if (state_.lastPollAt == t) state_.recorder->follow_server_offset(current_offset_ms());
    state_.tracking_notice = tracking_notice(parts_.host);
    push_if_due(*id, t);
  }
  push_unsent(t);
  render();
}

void Controller::push_unsent(int64_t t) {
  auto& unsent = state_.unsent;
  for (auto it = unsent.begin(); it != unsent.end();) {
    if (t < it->next_attempt_at) {
      ++it;
      continue;
    }
    bool done = t >= it->give_up_at;
    if (!done) {
      const ChunkedPush pushed = push_segments(parts_.backend, it->deviceId, it->session_id,
                                               it->segments, it->chunk_limit);
      forget_accepted(*it, pushed.accepted);
      const common::Result<void>& result = pushed.result;
      done = result || result.error().code == UNKNOWN_DEVICE || result.error().code == "42501";
      if (!result)
        common::diag_warning(common::DiagCategory::link,
                             "unsent timeline: " + result.error().message);
    }
    if (done) {
      if (it->journal) it->journal->discard();
      it = unsent.erase(it);
      continue;
    }
    it->next_attempt_at = t + it->backoff_ms;
    it->backoff_ms = std::min(it->backoff_ms * 2, common::to_ms(common::UNSENT_MAX_BACKOFF));
    ++it;
  }
}

void Controller::forget_accepted(UnsentTimeline& unsent, std::size_t accepted) {
  if (accepted == 0) return;
  unsent.segments.erase(unsent.segments.begin(),
                        unsent.segments.begin() + static_cast<std::ptrdiff_t>(accepted));
  if (unsent.journal && !unsent.segments.empty())
    unsent.journal->confirm_before(unsent.segments.front().start_at);
}

void Controller::keep_unsent(SessionRecorder& stopped) {
  std::vector<ServerSegment> segments = stopped.unconfirmed();
  std::unique_ptr<TimelineJournal> journal = stopped.take_journal();
  if (segments.empty()) {
    if (journal) journal->discard();
    return;
  }
  const int64_t t = parts_.clock.mono_ms();
  UnsentTimeline kept{stopped.session().id,
                      "",
                      std::move(segments),
                      std::move(journal),
                      t + common::to_ms(common::PUSH_INTERVAL),
                      common::to_ms(common::PUSH_INTERVAL) * 2,
                      t + common::to_ms(common::JOURNAL_MAX_AGE)};
  kept.deviceId = kept.journal ? kept.journal->deviceId()
                               : link::readDeviceId(parts_.device_store).value_or("");
  state_.unsent.push_back(std::move(kept));
}

void Controller::restore_journals() {
  if (!parts_.journal_folder) return;
  const int64_t t = parts_.clock.mono_ms();
  for (auto& journal : TimelineJournal::leftovers(*parts_.journal_folder, parts_.clock.now_ms())) {
    UnsentTimeline left{journal->session_id(),
                        journal->deviceId(),
                        journal->segments(),
                        nullptr,
                        t,
                        common::to_ms(common::PUSH_INTERVAL),
                        t + common::to_ms(common::JOURNAL_MAX_AGE)};
    left.journal = std::move(journal);
    state_.unsent.push_back(std::move(left));
  }
}

void Controller::discard_unsent() {
  for (UnsentTimeline& left : state_.unsent)
    if (left.journal) left.journal->discard();
  state_.unsent.clear();
  if (!parts_.journal_folder) return;
  for (auto& journal : TimelineJournal::leftovers(*parts_.journal_folder)) journal->discard();
}

void Controller::end_tick_early(const common::Error& error) {
  common::diag_warning(common::DiagCategory::engine, "the tick ended early: " + error.message);
}

void Controller::push_if_due(const std::string& deviceId, int64_t t) {
  if (!state_.recorder || !is_due(state_.lastPushAt, t, common::PUSH_INTERVAL)) return;
  state_.lastPushAt = t;
  // A failed push is shown, not passed on; the next one repeats what it carried.
  if (!state_.recorder->push(deviceId)) state_.linkedError = std::string(TEXT_PUSH_FAILED);
}

void Controller::startPairing() {
  state_.lastPairingStartAt = parts_.clock.mono_ms();
  state_.pairingError.reset();
  std::string reason;
  if (state_.device.platform == "other") {
    reason = TEXT_UNSUPPORTED;
  } else {
    link::PairingStart started =
        link::requestPairingCode(parts_.backend, state_.device.platform, state_.device.name);
    if (started) {
      // The code lives as long as the server gave it from now, on the
      // monotonic clock: our wall clock may be hours off the server's.
      const int64_t issued =
          parts_.backend.last_function_answer_date_ms().value_or(parts_.clock.now_ms());
      state_.pairing_expires_at_mono =
          saturated_sum(parts_.clock.mono_ms(), saturated_difference(started->expiresAt, issued));
      state_.pairing = std::move(*started);
    } else {
      reason = started.error().message;
    }
  }
  state_.pairing_failed_at.reset();
  if (!reason.empty()) {
    common::diag_warning(common::DiagCategory::link,
                         std::string(DIAG_PAIRING_START) + " " + reason);
    state_.pairing.reset();
    state_.pairingError = std::string(TEXT_NO_CODE);
    state_.pairing_failed_at = parts_.clock.now_ms();
  }
  state_.pairing_requested = false;
  render();
}

void Controller::request_new_code() {
  state_.pairing_requested = true;
  state_.pairingError.reset();  // the last failure is not this try's
  render();
  startPairing();
}

void Controller::pairingStep() {
  if (!state_.pairing) {
    if (parts_.clock.mono_ms() - state_.lastPairingStartAt >= common::to_ms(common::PAIRING_RETRY))
      startPairing();
    return;  // else the failed attempt's text stays on screen
  }
  if (parts_.clock.mono_ms() >= state_.pairing_expires_at_mono) {
    replace_expired_code();
    return;
  }
  const link::PairingPoll answer =
      link::pollPairing(parts_.backend, parts_.device_store, *state_.pairing);
  if (!answer) {
    state_.pairingError = std::string(TEXT_PAIRING_UNREACHABLE);
  } else if (*answer == link::POLL_EXPIRED) {
    replace_expired_code();
  } else if (*answer == link::POLL_LINKED) {
    on_linked();
  }
}

void Controller::replace_expired_code() {
  // A code that no longer links is off the screen before a new one is asked
  // for, which may take a while; also while hidden, so that the window
  // shown meanwhile starts without it.
  state_.pairing.reset();
  if (parts_.draw) parts_.draw(screen_tree());
  startPairing();
}

void Controller::on_linked() {
  state_.pairing.reset();
  state_.signedOutNotice.reset();
  setAutostart(parts_.host, true);
  state_.autostartEnabled = isAutostartEnabled(parts_.host);
  loadAccountLabel();
  // A session already running starts recording in this same tick.
  const std::optional<std::string> id = link::readDeviceId(parts_.device_store);
  if (!id) return;
  if (!pollSession(*id)) state_.pairingError = std::string(TEXT_PAIRING_UNREACHABLE);
}

common::Result<void> Controller::pollSession(const std::string& deviceId) {
  const int64_t t0 = parts_.clock.now_ms();
  const int64_t sent_at = parts_.clock.mono_ms();
  const link::DbResult polled = parts_.backend.rpc("desktop_poll", {{"p_device", deviceId}});
  const int64_t t1 = parts_.clock.now_ms();
  const int64_t round_trip = parts_.clock.mono_ms() - sent_at;
  if (!polled) {
    if (polled.error().code == UNKNOWN_DEVICE) {
      resetToPairing();
      return {};
    }
    const link::SessionResult signed_in = parts_.backend.getSession();
    if (signed_in.signed_out() || (signed_in.session() && means_signed_out(polled.error().code))) {
      state_.signedOutNotice = std::string(TEXT_SIGNED_OUT);
      resetToPairing();
      return {};
    }
    state_.linkedError = std::string(TEXT_NO_CONNECTION);
    return {};
  }
  const std::optional<PollAnswer> answer = read_poll_answer(polled->data);
  if (!answer) {
    // An answer without the server's time is no answer: a passing failure.
    state_.linkedError = std::string(TEXT_NO_CONNECTION);
    return {};
  }
  state_.linkedError.reset();
  // A slow answer measures the offset only to within half its round trip:
  // a measured offset is replaced by a quick answer's alone.
  if (!state_.offset_measured || round_trip <= common::to_ms(common::OFFSET_TRUSTED_ROUND_TRIP)) {
    state_.clockOffsetMs = clockOffsetMs(answer->server_now_ms, t0, t1);
    state_.offset_measured = round_trip <= common::to_ms(common::OFFSET_TRUSTED_ROUND_TRIP);
    state_.offset_wall_lead = wall_lead();
  }
  const double server_now = static_cast<double>(t1) + state_.clockOffsetMs;
  const std::optional<SessionInfo> accepted = accept_session(answer->session, server_now);

  if (state_.recorder && (!accepted || state_.recorder->session().id != accepted->id)) {
    // Forgotten first, then stopped: the old recorder always ends before a new one starts.
    std::unique_ptr<SessionRecorder> old = std::move(state_.recorder);
    const common::Result<void> stopped = old->stop(deviceId);
    keep_unsent(*old);
    if (!stopped) return stopped;
  }
  if (state_.recorder) state_.recorder->set_ends_at(accepted->endsAt);  // the same session
  // Nothing starts for a device that was unlinked meanwhile.
  if (accepted && !state_.recorder && link::readDeviceId(parts_.device_store) == deviceId) {
    std::unique_ptr<TimelineJournal> journal;
    if (parts_.journal_folder) {
      auto created = TimelineJournal::create(*parts_.journal_folder, accepted->id, deviceId);
      if (created) {
        journal = std::move(*created);
      } else {
        common::diag_warning(common::DiagCategory::journal,
                             created.error().message + "; this session is not journaled");
      }
    }
    state_.recorder = std::make_unique<SessionRecorder>(*accepted, state_.clockOffsetMs,
                                                        parts_.host, parts_.backend, parts_.clock,
                                                        std::move(journal), parts_.samples);
    if (auto started = state_.recorder->start(); !started) return started;
  }
  return {};
}

int64_t Controller::wall_lead() { return parts_.clock.now_ms() - parts_.clock.boot_ms(); }

double Controller::current_offset_ms() {
  return state_.clockOffsetMs - static_cast<double>(wall_lead() - state_.offset_wall_lead);
}

void Controller::stop_tracking_for_unlink() {
  if (!state_.recorder) return;
  // No final collect or push: the computer is leaving the account. A refused
  // stop_tracking does not keep it linked.
  if (auto stopped = session::stop_tracking_for_unlink(parts_.host); !stopped)
    common::diag_warning(common::DiagCategory::engine, stopped.error().message);
  if (auto journal = state_.recorder->take_journal()) journal->discard();
  state_.recorder.reset();
}

void Controller::resetToPairing() {
  stop_tracking_for_unlink();
  discard_unsent();
  link::writeDeviceId(parts_.device_store, std::nullopt);
  setAutostart(parts_.host, false);
  state_.autostartEnabled = false;
  (void)parts_.backend.signOut();
  state_.pairing.reset();
  startPairing();
}

void Controller::unlinkComputer() {
  const std::optional<std::string> id = link::readDeviceId(parts_.device_store);
  stop_tracking_for_unlink();
  if (id)
    (void)parts_.backend.rpc("unlink_device",
                             {{"p_device", *id}});  // unlinked locally whatever it says
  resetToPairing();
}

void Controller::toggleAutostart() {
  setAutostart(parts_.host, !state_.autostartEnabled.value_or(false));
  state_.autostartEnabled = isAutostartEnabled(parts_.host);
  render();
}

void Controller::loadAccountLabel() {
  state_.accountLabel = session::loadAccountLabel(parts_.backend, state_.accountLabel);
}

Json Controller::screen_tree() {
  const int64_t now = parts_.clock.now_ms();
  if (!link::isLinked(parts_.device_store)) {
    screens::PairingScreenInput input;
    input.pairing = state_.pairing;
    if (input.pairing)  // the countdown on our own clock
      input.pairing->expiresAt = saturated_sum(
          now, saturated_difference(state_.pairing_expires_at_mono, parts_.clock.mono_ms()));
    input.error = state_.pairingError ? state_.pairingError : state_.signedOutNotice;
    input.now_ms = now;
    input.site_seen = state_.device.platform != "linux" || state_.accessibility_on.value_or(false);
    input.requesting = state_.pairing_requested;
    if (state_.pairingError) input.failed_at_ms = state_.pairing_failed_at;
    return screens::renderPairingScreen(input);
  }
  screens::LinkedScreenInput input;
  input.account = state_.accountLabel;
  input.platform = state_.device.platform;
  if (const SessionRecorder* recorder = state_.recorder.get()) {
    const double server_now = static_cast<double>(now) + current_offset_ms();
    input.session = screens::SessionView{
        (static_cast<double>(recorder->session().endsAt) - server_now) / 1000.0, recorder->now(),
        recorder->totals()};
  }
  input.error = state_.linkedError;
  input.autostart = state_.autostartEnabled;
  input.autostart_hint = state_.autostart_hint;
  if (state_.recorder) input.tracking_notice = state_.tracking_notice;
  input.accessibility = state_.accessibility_on;
  return screens::renderLinkedScreen(input);
}

void Controller::render() {
  if (visible_ && parts_.draw) parts_.draw(screen_tree());
}

void Controller::set_visible(bool visible) {
  visible_ = visible;
  if (visible_) render();
}

}  // namespace kelvora::session
