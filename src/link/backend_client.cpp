#include "link/backend_client.hpp"

#include "common/diag.hpp"
#include "link/cached_store.hpp"

namespace kelvora::link {
namespace {

constexpr std::string_view OTP_TYPE = "magiclink";
constexpr std::string_view SIGN_OUT_SCOPE = "local";

bool counts_as_signed_out(const AuthError& error) {
  return error.session_missing || error.status == 401 || error.status == 403 || error.status == 404;
}

// What a call that waits for a token reports in place of an answer.
TransportFailure waiting_failure(const AuthError& why) {
  return {"AuthWaitError", why.message, true};
}

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

void say_auto_refresh_failed(const std::string& why) {
  common::diag_warning(common::DiagCategory::link, std::string(AUTO_REFRESH_FAILED) + " " + why);
}

}  // namespace

BackendClient::Created BackendClient::create(BackendSettings settings, std::shared_ptr<Http> http,
                                             std::shared_ptr<KeyValueStore> store,
                                             std::shared_ptr<common::Clock> clock) {
  auto endpoints = derive_endpoints(settings.base_address);
  if (!endpoints)
    return common::failure("The backend base address is not an absolute http:// or https:// URL");
  if (!admits_base_address(endpoints->base, settings.policy)) {
    return common::failure("The backend base address is not one the page's connect policy admits");
  }
  if (settings.publishable_key.empty())
    return common::failure("The backend publishable key is empty");
  if (!http || !store || !clock)
    return common::failure("The backend client lacks its transport, store or clock");
  if (!accepts_writes(*store, std::string(STORAGE_PROBE_KEY))) {
    // What the store holds is still read (a full disk keeps the sign-in);
    // what this run stores is kept in memory and written once it can be.
    common::diag_warning(common::DiagCategory::store,
                         "the session store cannot be written now; a new sign-in session is kept "
                         "in memory until it can be");
    store = std::make_shared<CachedStore>(std::move(store));
  }
  auto client =
      std::make_unique<BackendClient>(Key{}, std::move(settings), std::move(*endpoints),
                                      std::move(http), std::move(store), std::move(clock));
  client->initialize();
  if (client->settings_.start_visible) {
    client->visible_ = true;
    client->ticker_.start(client->clock_->mono_ms());
  }
  return client;
}

BackendClient::BackendClient(Key, BackendSettings settings, BackendEndpoints endpoints,
                             std::shared_ptr<Http> http, std::shared_ptr<KeyValueStore> store,
                             std::shared_ptr<common::Clock> clock)
    : settings_(std::move(settings)),
      endpoints_(std::move(endpoints)),
      http_(std::move(http)),
      store_(std::move(store)),
      clock_(std::move(clock)),
      records_(store_),
      auth_(*http_, endpoints_, settings_.publishable_key),
      refresher_(auth_, records_, *clock_),
      db_(*http_, *clock_, endpoints_, settings_.publishable_key),
      functions_(*http_, endpoints_, settings_.publishable_key) {
  refresher_.set_interrupted(settings_.interrupted);
  db_.set_interrupted(settings_.interrupted);
}

void BackendClient::initialize() {
  auto stored = records_.load();  // deletes an invalid record
  if (!stored || ms_left(*stored, clock_->now_ms()) >= common::to_ms(common::REFRESH_MARGIN))
    return;
  auto outcome = refresher_.refresh(stored->refresh_token);
  if (!outcome)
    common::diag_warning(common::DiagCategory::link,
                         "refreshing the stored session failed: " + outcome.error().message);
}

SessionResult BackendClient::load_session() {
  auto stored = records_.load();
  if (!stored && records_.unreadable())
    return common::failure(waiting_for_token_error("the secret store is locked or absent"));
  if (!stored) return std::optional<AuthSession>();
  if (ms_left(*stored, clock_->now_ms()) >= common::to_ms(common::REFRESH_MARGIN)) return stored;
  auto outcome = refresher_.refresh(stored->refresh_token);
  if (outcome) return std::optional(std::move(*outcome));
  auto again = records_.load();
  if (again && ms_left(*again, clock_->now_ms()) > 0) return again;
  // A passing error says the stored sign-in stays: the caller waits for a
  // token instead of acting signed out (SessionResult::waiting).
  return common::failure(outcome.error());
}

BackendClient::Bearer BackendClient::bearer() {
  auto loaded = load_session();
  if (loaded.session()) return std::optional(loaded.session()->access_token);
  if (loaded.waiting()) return common::failure(loaded.error());
  return std::optional<std::string>();
}

common::Result<std::optional<std::string>, AuthError> BackendClient::renew_refused_token(
    const std::string& refused) {
  const auto stored = records_.load();
  if (!stored) return std::optional<std::string>();
  if (stored->access_token != refused)
    return std::optional(stored->access_token);  // renewed meanwhile
  auto outcome = refresher_.refresh(stored->refresh_token);
  if (!outcome) return common::failure(outcome.error());
  if (outcome->access_token == refused) return std::optional<std::string>();
  return std::optional(outcome->access_token);
}

SessionResult BackendClient::getSession() { return load_session(); }

UserResult BackendClient::getUser() {
  auto loaded = load_session();
  if (!loaded) return common::failure(loaded.error());
  if (!loaded.session()) return common::failure(session_missing_error());
  AuthAnswer answer = auth_.user(loaded.session()->access_token);
  if (!answer) {
    if (answer.error().code == "session_not_found")
      records_.remove_if_holds(loaded.session()->refresh_token);
    return common::failure(answer.error());
  }
  Json user = std::move(*answer);
  if (user.is_object() && user.contains("user") && user["user"].is_object())
    user = Json(user["user"]);
  if (!user.is_object())
    return common::failure(
        unexpected_auth_answer(200, "The auth server's user answer is not an object"));
  return user;
}

VerifyResult BackendClient::verifyOtp(std::string_view token_hash) {
  AuthAnswer answer = auth_.verify(token_hash, OTP_TYPE);
  if (!answer) return common::failure(answer.error());
  const auto no_session = [] {
    return common::failure(unexpected_auth_answer(200, "The sign-in answer holds no session"));
  };
  if (!is_session_answer(*answer)) return no_session();
  const Json session = with_expires_at(std::move(*answer), clock_->now_ms());
  auto parsed = session_from_record(session);
  if (!parsed) return no_session();
  records_.save(session);
  return std::move(*parsed);
}

common::Result<void, AuthError> BackendClient::signOut() {
  auto loaded = load_session();
  if (!loaded && !loaded.error().session_missing) return common::failure(loaded.error());
  common::Result<void, AuthError> told;
  if (loaded.session()) {
    auto logout = auth_.logout(loaded.session()->access_token, SIGN_OUT_SCOPE);
    if (!logout && !counts_as_signed_out(logout.error())) told = logout;
  }
  records_.remove();
  return told;
}

DbResult BackendClient::rpc(std::string_view name, const Json& args) {
  Bearer sender = bearer();
  if (!sender) return db_result_from_failure(waiting_failure(sender.error()));
  DbResult result = db_.rpc(name, args, *sender);
  if (!*sender || !is_refused_token(result)) return result;
  const auto renewed = renew_refused_token(**sender);
  if (renewed && *renewed) return db_.rpc(name, args, *renewed);
  if (!renewed && is_passing(renewed.error()))
    return db_result_from_failure(waiting_failure(renewed.error()));
  return result;
}

DbResult BackendClient::read_profile(std::string_view user_id) {
  Bearer sender = bearer();
  if (!sender) return db_result_from_failure(waiting_failure(sender.error()));
  return db_.maybe_single("profiles", "username", "id", user_id, *sender);
}

FunctionResult BackendClient::invoke(std::string_view name, const Json& body,
                                     WhileWaiting waiting) {
  Bearer sender = bearer();
  if (!sender && waiting == WhileWaiting::send_with_key) sender = std::optional<std::string>();
  if (!sender) return function_result_from_failure(waiting_failure(sender.error()));
  return functions_.invoke(name, body, *sender);
}

void BackendClient::set_visible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  if (!visible) {
    ticker_.stop();
    return;
  }
  initialize();
  ticker_.start(clock_->mono_ms());
}

std::optional<int64_t> BackendClient::next_tick_at() const { return ticker_.next(); }

void BackendClient::run_tick_if_due() {
  if (!ticker_.due(clock_->mono_ms())) return;
  auto_refresh_tick();
  ticker_.ticked(clock_->mono_ms());
}

void BackendClient::auto_refresh_tick() {
  if (refresher_.in_flight()) return;
  auto loaded = load_session();
  if (!loaded) {
    say_auto_refresh_failed(loaded.error().message);
    return;
  }
  if (!loaded.session()) return;
  const int64_t ticks = floor_div(ms_left(*loaded.session(), clock_->now_ms()),
                                  common::to_ms(common::AUTO_REFRESH_INTERVAL));
  if (ticks > AUTO_REFRESH_TICKS) return;
  const RefreshOutcome refreshed = refresher_.refresh(loaded.session()->refresh_token);
  if (!refreshed) say_auto_refresh_failed(refreshed.error().message);
}

}  // namespace kelvora::link
