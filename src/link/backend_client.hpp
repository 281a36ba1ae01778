#pragma once
// BackendClient: the page's one client for the account backend — its auth
// interface (the computer's own sign-in session), its database interface
// (procedure calls and the profile read) and its functions interface.
//
// Results are common::Result values: the data, or the error; nothing throws
// out of the client. Every database and function call first loads the session with
// getSession() (which refreshes an access token with less than 90 s left)
// and acts as the signed-in user when there is one; without a session,
// database calls go out with the key as bearer and function calls with the
// key alone.
//
// Threads: meant for the engine thread. The calls are nonetheless safe from
// several threads: one refresh at a time (later callers wait for its
// outcome), and a refresh's check-then-store is atomic with respect to
// verifyOtp() and signOut(). The ticker methods (set_visible, next_tick_at,
// run_tick_if_due) belong to the engine thread alone.
//
// The auto-refresh ticker is driven by the engine loop:
//
//   std::unique_ptr<BackendClient> client = *make_backend_client(clock, interrupted);  //
//   backend_factory.hpp for (;;) {
//     int64_t wake = next_controller_tick;
//     if (auto t = client->next_tick_at()) wake = std::min(wake, *t);
//     wait_until(wake);                           // or until a user action
//     client->run_tick_if_due();
//     ...
//   }
//
// and told about the window: set_visible(false) when it is hidden,
// set_visible(true) when it is shown again.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.hpp"
#include "common/json.hpp"
#include "common/result.hpp"
#include "common/timings.hpp"
#include "link/auth_api.hpp"
#include "link/auth_error.hpp"
#include "link/auth_session.hpp"
#include "link/backend_address.hpp"
#include "link/db_api.hpp"
#include "link/db_result.hpp"
#include "link/function_result.hpp"
#include "link/functions_api.hpp"
#include "link/http.hpp"
#include "link/key_value_store.hpp"
#include "link/sign_in_records.hpp"
#include "link/sign_in_refresher.hpp"
#include "link/tick_schedule.hpp"

namespace kelvora::link {

// The ticker refreshes when this many intervals or fewer are left (< 120 s).
inline constexpr int64_t AUTO_REFRESH_TICKS = 3;
inline constexpr std::string_view AUTO_REFRESH_FAILED =
    "Auto refresh tick failed with error. This is likely a transient error.";
// Written and removed once at creation to learn whether the store works.
inline constexpr std::string_view STORAGE_PROBE_KEY = "kelvora-storage-probe";

struct BackendSettings {
  std::string base_address;     // SUPABASE_URL
  std::string publishable_key;  // SUPABASE_PUBLISHABLE_KEY
  AddressPolicy policy = AddressPolicy::production;
  // Whether the page is visible at creation; a visible client's ticker
  // starts at once with an immediate tick.
  bool start_visible = true;
  // Asked between the retries of a refresh or a read (the start-up's
  // included): true ends the series early, because a user action is
  // waiting on the engine thread. None: series run their course.
  std::function<bool()> interrupted = nullptr;
};

// The stored session (none: signed out), or why it cannot be had now.
class [[nodiscard]] SessionResult : public common::Result<std::optional<AuthSession>, AuthError> {
 public:
  using Result::Result;

  // The usable session; null when signed out or waiting.
  const AuthSession* session() const { return ok() && value() ? &*value() : nullptr; }
  // No usable session now, but the stored sign-in stays: its refresh failed
  // for a reason that may pass (or its store cannot be read yet). Callers
  // keep the link and try again later.
  bool waiting() const { return !ok() && is_passing(error()); }
  // Signed out for sure: no session, and not merely waiting for one.
  bool signed_out() const { return !session() && !waiting(); }
};

// The account object ({"id", "email", ...}), or the error.
using UserResult = common::Result<Json, AuthError>;
// The new session, its user in `user`, or the error.
using VerifyResult = common::Result<AuthSession, AuthError>;

class BackendClient {
  // Only create() constructs.
  class Key {
    Key() = default;
    friend class BackendClient;
  };

 public:
  // The client, or why the settings were refused (no secret in it).
  using Created = common::Result<std::unique_ptr<BackendClient>>;

  // Checks the settings (an absolute http(s) base address that `policy`
  // admits, a non-empty key), tests the store once (a store that cannot be
  // written is still read, and what the client stores is kept in memory and
  // written again on each later read until the store takes it), and
  // runs the start-up initialisation: the stored record is read, an invalid
  // one deleted, one with less than 90 s left refreshed (a failure is logged
  // and dropped).
  static Created create(BackendSettings settings, std::shared_ptr<Http> http,
                        std::shared_ptr<KeyValueStore> store, std::shared_ptr<common::Clock> clock);

  BackendClient(Key, BackendSettings settings, BackendEndpoints endpoints,
                std::shared_ptr<Http> http, std::shared_ptr<KeyValueStore> store,
                std::shared_ptr<common::Clock> clock);
  BackendClient(const BackendClient&) = delete;
  BackendClient& operator=(const BackendClient&) = delete;

  const BackendEndpoints& endpoints() const { return endpoints_; }

  // ---- auth --------------------------------------------------------------

  // The stored session, refreshed first when less than 90 s are left. When
  // that refresh fails, a stored session whose access token has not expired
  // yet is still returned without error; otherwise no session and the error.
  SessionResult getSession();

  // GET {auth}/user as the signed-in user. Without a session: no user and a
  // session-missing error, no request. The server's `session_not_found`
  // deletes the stored session.
  UserResult getUser();

  // Exchanges a one-time token hash (type "magiclink") for a session, which
  // is stored, replacing any other, and returned with its user.
  VerifyResult verifyOtp(std::string_view token_hash);

  // Signs this computer out (scope "local"): the server is told when there
  // is a session (its 401, 403 and 404 count as success) and the stored
  // session is deleted in any case, unless loading it failed with an error
  // other than session-missing (that error is returned and nothing removed).
  common::Result<void, AuthError> signOut();

  // ---- database ----------------------------------------------------------

  // POST {rest}/rpc/<name> with `args` (one object of named parameters).
  // `data` is the parsed answer; an empty answer is null. Not retried, with
  // one exception: when the database refuses an access token this client
  // holds for valid (PGRST301 or PGRST303: expired by the server's clock, or
  // not decodable), the session is refreshed and the call sent once more
  // with the new token; a refresh that says the sign-in is gone returns the
  // database's refusal. While the stored sign-in waits for a token, nothing
  // is sent: the result is a failure without an answer (never a request
  // made with the key in place of the user's token).
  DbResult rpc(std::string_view name, const Json& args);

  // The `username` of the profile row with id `user_id`: data is the row
  // {"username": ...} or null when there is none; two or more rows are the
  // PGRST116 error with status 406. Retried on no answer, 503 and 520.
  DbResult read_profile(std::string_view user_id);

  // ---- functions ---------------------------------------------------------

  // What a call does while the stored sign-in waits for a token: nothing
  // (a call made for the user), or go out with the key alone (a call that
  // needs no user, like the pairing function's).
  enum class WhileWaiting { hold, send_with_key };

  // POST {functions}/<name> with `body`. Never retried. `data` is the
  // answer decoded by its Content-Type; errors are the fetch, relay, http
  // (the answer kept in the error) and decode kinds.
  FunctionResult invoke(std::string_view name, const Json& body,
                        WhileWaiting waiting = WhileWaiting::hold);
  // The server's clock by the last function answer's Date header (epoch ms).
  std::optional<int64_t> last_function_answer_date_ms() const {
    return functions_.last_answer_date_ms();
  }

  // ---- auto refresh (engine thread) -----------------------------------------

  // Hidden: the ticker stops. Shown again: the start-up initialisation runs
  // again and the ticker starts anew with an immediate tick.
  void set_visible(bool visible);
  // When the next tick is due (the clock's monotonic ms), or none
  // while the ticker is stopped.
  std::optional<int64_t> next_tick_at() const;
  // Runs the tick when it is due: loads the session (refreshing one with
  // less than 90 s left) and refreshes when less than 120 s are left.
  // Errors are logged and dropped.
  void run_tick_if_due();

 private:
  void initialize();
  SessionResult load_session();
  // What a database or function call acts with: the user's token, none (the
  // key alone), or the reason to send nothing yet.
  using Bearer = common::Result<std::optional<std::string>, AuthError>;
  Bearer bearer();
  // A fresh access token in place of `refused`; none when there is none, the
  // error when the refresh failed.
  common::Result<std::optional<std::string>, AuthError> renew_refused_token(
      const std::string& refused);
  void auto_refresh_tick();

  BackendSettings settings_;
  BackendEndpoints endpoints_;
  std::shared_ptr<Http> http_;
  std::shared_ptr<KeyValueStore> store_;
  std::shared_ptr<common::Clock> clock_;
  SignInRecords records_;
  AuthApi auth_;
  SignInRefresher refresher_;
  DbApi db_;
  FunctionsApi functions_;
  TickSchedule ticker_{common::to_ms(common::AUTO_REFRESH_INTERVAL)};
  bool visible_ = false;
};

}  // namespace kelvora::link
