#include "link/sign_in_refresher.hpp"

#include "common/timings.hpp"

namespace kelvora::link {

namespace {

AuthError not_a_session_error() {
  return unexpected_auth_answer(200, "The auth server's refresh answer is not a session");
}

}  // namespace

SignInRefresher::SignInRefresher(AuthApi& api, SignInRecords& records, common::Clock& clock)
    : api_(api), records_(records), clock_(clock) {}

bool SignInRefresher::in_flight() {
  std::lock_guard lock(mutex_);
  return in_flight_;
}

std::optional<RefreshOutcome> SignInRefresher::answered_already(const std::string& refresh_token) {
  const int64_t now = clock_.mono_ms();
  if (failure_ && failure_->refresh_token == refresh_token) {
    const int64_t memory = failure_->error.no_answer
                               ? common::to_ms(common::REFRESH_PASSING_FAILURE_MEMORY)
                               : common::to_ms(common::REFRESH_FAILURE_MEMORY);
    if (now - failure_->at_mono_ms < memory)
      return RefreshOutcome(common::failure(failure_->error));
  }
  if (success_ && now - success_->at_mono_ms < common::to_ms(common::FRESH_TOKEN) &&
      (refresh_token == success_->old_refresh_token ||
       refresh_token == success_->session.refresh_token)) {
    const auto stored = records_.load();
    if (stored && stored->refresh_token == success_->session.refresh_token)
      return RefreshOutcome(*stored);
  }
  return std::nullopt;
}

RefreshOutcome SignInRefresher::refresh(const std::string& refresh_token) {
  std::unique_lock lock(mutex_);
  if (in_flight_) {
    const uint64_t awaited = generation_;
    finished_.wait(lock, [&] { return generation_ != awaited; });
    return *last_;
  }
  if (auto known = answered_already(refresh_token)) return *known;
  in_flight_ = true;
  lock.unlock();

  Attempt attempt = run(refresh_token);

  lock.lock();
  if (attempt.remember_failure) {
    failure_ = Failure{refresh_token, clock_.mono_ms(), attempt.outcome.error()};
  } else if (attempt.outcome) {
    failure_.reset();
    success_ = Success{refresh_token, clock_.mono_ms(), *attempt.outcome};
  }
  in_flight_ = false;
  ++generation_;
  last_ = attempt.outcome;
  finished_.notify_all();
  return attempt.outcome;
}

AuthAnswer SignInRefresher::send_with_retries(const std::string& refresh_token) {
  const int64_t first_start = clock_.mono_ms();
  for (int next = 1;; ++next) {
    AuthAnswer answer = api_.refresh(refresh_token);
    if (answer || !is_retryable(answer.error())) return answer;
    const int64_t wait = common::to_ms(common::REFRESH_FIRST_BACKOFF) << (next - 1);
    if (clock_.mono_ms() + wait - first_start >= common::to_ms(common::REFRESH_RETRY_WINDOW))
      return answer;
    if (!common::sleep_unless(clock_, wait, interrupted_)) return answer;
  }
}

SignInRefresher::Attempt SignInRefresher::run(const std::string& refresh_token) {
  // The session changed before this refresh began: its tokens are not ours
  // to rotate any more.
  const auto before = records_.load();
  if (before && before->refresh_token != refresh_token)
    return {common::failure(discarded_refresh_error()), false};

  AuthAnswer answer = send_with_retries(refresh_token);
  if (answer && !is_session_answer(*answer)) {
    answer = common::failure(not_a_session_error());
  }
  if (!answer) {
    if (!is_passing(answer.error())) records_.remove_if_expired(refresh_token, clock_.now_ms());
    return {common::failure(answer.error()), true};
  }

  const Json session = with_expires_at(std::move(*answer), clock_.now_ms());
  const std::optional<std::string> expected = before ? std::optional(refresh_token) : std::nullopt;
  // A session the store refused is still the one to use: its old refresh
  // token has been rotated by the server and must never be sent again.
  if (records_.save_if_unchanged(expected, session) == SignInRecords::SaveOutcome::record_changed) {
    return {common::failure(discarded_refresh_error()), false};
  }
  auto stored = session_from_record(session);
  if (!stored) return {common::failure(not_a_session_error()), false};
  return {std::move(*stored), false};
}

}  // namespace kelvora::link
