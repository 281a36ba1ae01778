#include "link/backend_client.hpp"

#include "common/diag.hpp"
#include "link/memory_store.hpp"

namespace kelvora::link {
namespace {

constexpr std::string_view OTP_TYPE = "magiclink";
constexpr std::string_view SIGN_OUT_SCOPE = "local";

// False when the store cannot be written (tested with a throw-away entry).
bool store_works(KeyValueStore& store) {
  const std::string probe(STORAGE_PROBE_KEY);
  return store.set(probe, "1") && store.remove(probe);
}

bool counts_as_signed_out(const AuthError& error) {
  return error.session_missing || error.status == 401 || error.status == 403 || error.status == 404;
}

// What a call that waits for a token reports in place of an answer.
TransportFailure waiting_failure(const AuthError& why) { return {"AuthWaitError", why.message, true}; }

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

BackendClient::Created BackendClient::create(BackendSettings settings, std::shared_ptr<Http> http,
                                             std::shared_ptr<KeyValueStore> store,
                                             std::shared_ptr<common::Clock> clock) {
  auto endpoints = derive_endpoints(settings.base_address);
  if (!endpoints) return {nullptr, "The backend base address is not an absolute http:// or https:// URL"};
  if (!admits_base_address(endpoints->base, settings.policy)) {
    return {nullptr, "The backend base address is not one the page's connect policy admits"};
  }
  if (settings.publishable_key.empty()) return {nullptr, "The backend publishable key is empty"};
  if (!http || !store || !clock) return {nullptr, "The backend client lacks its transport, store or clock"};
  if (!store_works(*store)) {
    common::diag("auth", "the session store cannot be written; the sign-in session is kept in memory only");
    store = std::make_shared<MemoryStore>();
  }
  auto client = std::make_unique<BackendClient>(Key{}, std::move(settings), std::move(*endpoints), std::move(http),
                                                std::move(store), std::move(clock));
  client->initialize();
  if (client->settings_.start_visible) {
    client->visible_ = true;
    client->ticker_.start(client->clock_->mono_ms());
  }
  return {std::move(client), ""};
}

BackendClient::BackendClient(Key, BackendSettings settings, BackendEndpoints endpoints, std::shared_ptr<Http> http,
                             std::shared_ptr<KeyValueStore> store, std::shared_ptr<common::Clock> clock)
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
  if (!stored || ms_left(*stored, clock_->now_ms()) >= REFRESH_MARGIN_MS) return;
  auto outcome = refresher_.refresh(stored->refresh_token);
  if (outcome.error) common::diag("auth", "refreshing the stored session failed: " + outcome.error->message);
}

SessionResult BackendClient::loadSession() {
  auto stored = records_.load();
  if (!stored && records_.unreadable()) return {std::nullopt, waiting_for_token_error("the secret store is locked or absent")};
  if (!stored) return {};
  if (ms_left(*stored, clock_->now_ms()) >= REFRESH_MARGIN_MS) return {std::move(stored), std::nullopt};
  auto outcome = refresher_.refresh(stored->refresh_token);
  if (outcome.session) return {std::move(outcome.session), std::nullopt};
  auto again = records_.load();
  if (again && ms_left(*again, clock_->now_ms()) > 0) return {std::move(again), std::nullopt};
  // A passing error says the stored sign-in stays: the caller waits for a
  // token instead of acting signed out (SessionResult::waiting).
  return {std::nullopt, std::move(outcome.error)};
}

BackendClient::Bearer BackendClient::bearer() {
  auto loaded = loadSession();
  if (loaded.session) return {loaded.session->access_token, std::nullopt};
  if (loaded.waiting()) return {std::nullopt, std::move(loaded.error)};
  return {};
}

std::optional<std::string> BackendClient::renewRefusedToken(const std::string& refused,
                                                             std::optional<AuthError>& failure) {
  const auto stored = records_.load();
  if (!stored) return std::nullopt;
  if (stored->access_token != refused) return stored->access_token;  // renewed meanwhile
  auto outcome = refresher_.refresh(stored->refresh_token);
  if (!outcome.session) {
    failure = std::move(outcome.error);
    return std::nullopt;
  }
  if (outcome.session->access_token == refused) return std::nullopt;
  return outcome.session->access_token;
}

SessionResult BackendClient::getSession() { return loadSession(); }

UserResult BackendClient::getUser() {
  auto loaded = loadSession();
  if (loaded.error) return {nullptr, std::move(loaded.error)};
  if (!loaded.session) return {nullptr, session_missing_error()};
  AuthAnswer answer = auth_.user(loaded.session->access_token);
  if (answer.error) {
    if (answer.error->code == "session_not_found") records_.remove_if_holds(loaded.session->refresh_token);
    return {nullptr, std::move(answer.error)};
  }
  Json user = std::move(answer.body);
  if (user.is_object() && user.contains("user") && user["user"].is_object()) user = Json(user["user"]);
  if (!user.is_object()) return {nullptr, unexpected_auth_answer(200, "The auth server's user answer is not an object")};
  return {std::move(user), std::nullopt};
}

VerifyResult BackendClient::verifyOtp(std::string_view token_hash) {
  AuthAnswer answer = auth_.verify(token_hash, OTP_TYPE);
  if (answer.error) return {nullptr, std::nullopt, std::move(answer.error)};
  if (!is_session_answer(answer.body)) {
    return {nullptr, std::nullopt, unexpected_auth_answer(200, "The sign-in answer holds no session")};
  }
  const Json session = with_expires_at(std::move(answer.body), clock_->now_ms());
  records_.save(session);
  auto parsed = session_from_record(session);
  return {parsed->user, std::move(parsed), std::nullopt};
}

std::optional<AuthError> BackendClient::signOut() {
  auto loaded = loadSession();
  if (loaded.error && !loaded.error->session_missing) return loaded.error;
  std::optional<AuthError> failure;
  if (loaded.session) {
    auto error = auth_.logout(loaded.session->access_token, SIGN_OUT_SCOPE);
    if (error && !counts_as_signed_out(*error)) failure = std::move(error);
  }
  records_.remove();
  return failure;
}

DbResult BackendClient::rpc(std::string_view name, const Json& args) {
  Bearer sender = bearer();
  if (sender.waiting) return db_result_from_failure(waiting_failure(*sender.waiting));
  DbResult result = db_.rpc(name, args, sender.access_token);
  if (!sender.access_token || !is_refused_token(result)) return result;
  std::optional<AuthError> failure;
  const auto renewed = renewRefusedToken(*sender.access_token, failure);
  if (renewed) return db_.rpc(name, args, renewed);
  if (failure && is_passing(*failure)) return db_result_from_failure(waiting_failure(*failure));
  return result;
}

DbResult BackendClient::readProfile(std::string_view user_id) {
  Bearer sender = bearer();
  if (sender.waiting) return db_result_from_failure(waiting_failure(*sender.waiting));
  return db_.maybe_single("profiles", "username", "id", user_id, sender.access_token);
}

FunctionResult BackendClient::invoke(std::string_view name, const Json& body) {
  Bearer sender = bearer();
  if (sender.waiting) return function_result_from_failure(waiting_failure(*sender.waiting));
  return functions_.invoke(name, body, sender.access_token);
}

void BackendClient::setVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  if (!visible) {
    ticker_.stop();
    return;
  }
  initialize();
  ticker_.start(clock_->mono_ms());
}

std::optional<int64_t> BackendClient::nextTickAt() const { return ticker_.next(); }

void BackendClient::runTickIfDue() {
  if (!ticker_.due(clock_->mono_ms())) return;
  autoRefreshTick();
  ticker_.ticked(clock_->mono_ms());
}

void BackendClient::autoRefreshTick() {
  if (refresher_.in_flight()) return;
  auto loaded = loadSession();
  std::optional<AuthError> error = std::move(loaded.error);
  if (!error && loaded.session) {
    const int64_t ticks = floor_div(ms_left(*loaded.session, clock_->now_ms()), AUTO_REFRESH_INTERVAL_MS);
    if (ticks <= AUTO_REFRESH_TICKS) error = refresher_.refresh(loaded.session->refresh_token).error;
  }
  if (error) common::diag(AUTO_REFRESH_FAILED, error->message);
}

}  // namespace kelvora::link
