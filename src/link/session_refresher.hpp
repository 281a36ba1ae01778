#pragma once
// Refreshing the sign-in session: one refresh at a time, retried while the
// auth server cannot answer, a failure remembered per refresh token, and the
// new tokens dropped when the stored session changed meanwhile.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "common/clock.hpp"
#include "link/auth_api.hpp"
#include "link/auth_error.hpp"
#include "link/auth_session.hpp"
#include "link/session_records.hpp"

namespace kelvora::link {

inline constexpr int64_t REFRESH_FAILURE_MEMORY_MS = 60'000;
inline constexpr int64_t REFRESH_RETRY_WINDOW_MS = 30'000;
inline constexpr int64_t REFRESH_FIRST_BACKOFF_MS = 200;

struct RefreshOutcome {
  std::optional<AuthSession> session;
  std::optional<AuthError> error;
};

class SessionRefresher {
 public:
  SessionRefresher(AuthApi& api, SessionRecords& records, common::Clock& clock);

  // Refreshes with `refresh_token`. A caller that comes while a refresh is
  // under way waits for it and gets its outcome; a token whose refresh
  // failed less than 60 s ago gets that failure again without a request.
  RefreshOutcome refresh(const std::string& refresh_token);

  bool in_flight();

 private:
  struct Attempt {
    RefreshOutcome outcome;
    bool remember_failure = false;
  };
  Attempt run(const std::string& refresh_token);
  AuthAnswer send_with_retries(const std::string& refresh_token);

  AuthApi& api_;
  SessionRecords& records_;
  common::Clock& clock_;

  std::mutex mutex_;
  std::condition_variable finished_;
  bool in_flight_ = false;
  uint64_t generation_ = 0;
  RefreshOutcome last_;
  struct Failure {
    std::string refresh_token;
    int64_t at_ms = 0;
    AuthError error;
  };
  std::optional<Failure> failure_;
};

}  // namespace kelvora::link
