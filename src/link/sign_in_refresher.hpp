#pragma once
// Refreshing the sign-in session: one refresh at a time, retried while the
// auth server cannot answer, a failure remembered per refresh token, and the
// new tokens dropped when the stored session changed meanwhile.
//
// A failure that may pass (no answer, a time-out, 5xx, 429) never deletes
// the stored sign-in. One without an answer is remembered only briefly, so
// the next try comes soon (inside the server's reuse interval where it can);
// a server that answered 5xx or 429 is left alone for the full minute. Only an answer
// that says the sign-in is gone deletes it, and only once its access token
// has expired.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "common/clock.hpp"
#include "common/result.hpp"
#include "link/auth_api.hpp"
#include "link/auth_error.hpp"
#include "link/auth_session.hpp"
#include "link/sign_in_records.hpp"

namespace kelvora::link {

// The refreshed session, or why there is none.
using RefreshOutcome = common::Result<AuthSession, AuthError>;

class SignInRefresher {
 public:
  SignInRefresher(AuthApi& api, SignInRecords& records, common::Clock& clock);

  // Refreshes with `refresh_token`. A caller that comes while a refresh is
  // under way waits for it and gets its outcome; so does one that comes
  // right after a refresh stored a fresh token (for the old token or the
  // new one). A token whose refresh failed recently gets that failure again
  // without a request.
  RefreshOutcome refresh(const std::string& refresh_token);

  bool in_flight();

  // Asked between retries: true stops the retry series early (a user action
  // is waiting on the engine thread).
  void set_interrupted(std::function<bool()> interrupted) { interrupted_ = std::move(interrupted); }

 private:
  struct Attempt {
    RefreshOutcome outcome;
    bool remember_failure = false;
  };
  Attempt run(const std::string& refresh_token);
  AuthAnswer send_with_retries(const std::string& refresh_token);
  // Under the lock: the outcome a caller gets without a request, if any.
  std::optional<RefreshOutcome> answered_already(const std::string& refresh_token);

  AuthApi& api_;
  SignInRecords& records_;
  common::Clock& clock_;
  std::function<bool()> interrupted_;

  std::mutex mutex_;
  std::condition_variable finished_;
  bool in_flight_ = false;
  uint64_t generation_ = 0;
  std::optional<RefreshOutcome>
      last_;  // the outcome of the latest refresh, for the callers that waited
  struct Failure {
    std::string refresh_token;
    int64_t at_mono_ms = 0;
    AuthError error;
  };
  std::optional<Failure> failure_;
  struct Success {
    std::string old_refresh_token;
    int64_t at_mono_ms = 0;
    AuthSession session;
  };
  std::optional<Success> success_;
};

}  // namespace kelvora::link
