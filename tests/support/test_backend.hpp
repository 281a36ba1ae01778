#pragma once
// The real backend client against the local backend stand-in, for tests of
// pairing, the recorder and the controller: the devbackend on a free
// loopback port, libcurl as transport (observed, never changed, by
// WatchedHttp), memory stores for the sign-in session and the device id
// unless the test gives its own.
//
//   auto backend = kelvora::testing::TestBackend::start(clock);
//   ASSERT_TRUE(backend) << kelvora::testing::TestBackend::last_error();
//   auto device_id = backend->link_computer("ana@example.com", "ana");
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "common/iso_time.hpp"
#include "common/json.hpp"
#include "kelvora/build_config.hpp"
#include "link/backend_client.hpp"
#include "link/curl_http.hpp"
#include "link/device_link.hpp"
#include "link/memory_store.hpp"
#include "link/pairing.hpp"
#include "support/devbackend_process.hpp"

namespace kelvora::testing {

// The real transport, with the bodies of the requests sent remembered so a
// test can see exactly what the client sent.
//
// With a program clock set (a fake one that runs ahead of the machine's),
// the polls' server_now is moved by as much as that clock is ahead, so the
// backend's clock seems to run with the program's, as a real server's does;
// else every poll would measure another offset.
class WatchedHttp final : public link::Http {
 public:
  link::HttpResult send(const link::HttpRequest& request) override {
    {
      std::lock_guard lock(mutex_);
      sent_.push_back(request);
    }
    link::HttpResult result = real_.send(request);
    if (program_clock_ && result && request.url.ends_with(POLL_SUFFIX)) shift_server_now(*result);
    return result;
  }
  void set_program_clock(std::shared_ptr<common::Clock> clock) {
    program_clock_ = std::move(clock);
    lead_ms_ = program_clock_->now_ms() - common::SystemClock().now_ms();
  }
  // The JSON bodies of the requests whose URL ends with `path_suffix`.
  std::vector<Json> bodies_to(const std::string& path_suffix) {
    std::lock_guard lock(mutex_);
    std::vector<Json> out;
    for (const auto& r : sent_) {
      if (r.url.size() < path_suffix.size() ||
          r.url.compare(r.url.size() - path_suffix.size(), path_suffix.size(), path_suffix) != 0)
        continue;
      out.push_back(r.body ? Json::parse(*r.body, nullptr, false) : Json());
    }
    return out;
  }
  void forget() {
    std::lock_guard lock(mutex_);
    sent_.clear();
  }

 private:
  static constexpr std::string_view POLL_SUFFIX = "/rest/v1/rpc/desktop_poll";
  void shift_server_now(link::HttpResponse& answer) const {
    Json body = Json::parse(answer.body, nullptr, false);
    if (!body.is_object() || !body.contains("server_now") || !body["server_now"].is_string())
      return;
    const auto server_now = common::parse_iso_ms(body["server_now"].get<std::string>());
    if (!server_now) return;
    // How far the program's clock ran ahead of the machine's since it was set.
    const int64_t ahead = program_clock_->now_ms() - common::SystemClock().now_ms() - lead_ms_;
    body["server_now"] = common::format_iso_utc_ms(*server_now + ahead);
    answer.body = body.dump();
  }

  std::shared_ptr<common::Clock> program_clock_;
  int64_t lead_ms_ = 0;
  link::CurlHttp real_;
  std::mutex mutex_;
  std::vector<link::HttpRequest> sent_;
};

inline constexpr const char* PUSH_PATH = "/rest/v1/rpc/push_desktop_segments";
inline constexpr const char* POLL_PATH = "/rest/v1/rpc/desktop_poll";

class TestBackend {
 public:
  std::unique_ptr<DevbackendProcess> process;
  std::shared_ptr<common::Clock> clock;
  std::shared_ptr<WatchedHttp> http = std::make_shared<WatchedHttp>();
  std::shared_ptr<link::KeyValueStore> auth_store = std::make_shared<link::MemoryStore>();
  std::shared_ptr<link::KeyValueStore> device_store = std::make_shared<link::MemoryStore>();
  std::unique_ptr<link::BackendClient> client;

  // The stores the client and the tests use; none: memory.
  struct Stores {
    std::shared_ptr<link::KeyValueStore> auth;
    std::shared_ptr<link::KeyValueStore> device;
  };

  static std::unique_ptr<TestBackend> start(std::shared_ptr<common::Clock> clock = nullptr,
                                            const DevbackendOptions& options = {},
                                            const Stores& stores = {}) {
    auto backend = std::make_unique<TestBackend>();
    if (stores.auth) backend->auth_store = stores.auth;
    if (stores.device) backend->device_store = stores.device;
    if (clock) backend->http->set_program_clock(clock);
    backend->clock = clock ? std::move(clock) : std::make_shared<common::SystemClock>();
    backend->process = DevbackendProcess::start(options);
    if (!backend->process) {
      error() = "devbackend: " + DevbackendProcess::last_error();
      return nullptr;
    }
    link::BackendSettings settings{backend->process->base_url(),
                                   std::string(build_config::SUPABASE_PUBLISHABLE_KEY),
                                   link::AddressPolicy::allow_any_loopback_port, false};
    auto created =
        link::BackendClient::create(settings, backend->http, backend->auth_store, backend->clock);
    if (!created) {
      error() = "client: " + created.error().message;
      return nullptr;
    }
    backend->client = std::move(*created);
    return backend;
  }
  static const std::string& last_error() { return error(); }

  DevAnswer dev(const std::string& method, const std::string& path,
                const std::optional<Json>& body = std::nullopt) const {
    return process->dev(method, path, body);
  }

  // What the phone does when the user enters `code`.
  DevAnswer approve(const std::string& code, const std::string& email,
                    const std::string& username = "") const {
    Json body = {{"code", code}, {"email", email}};
    if (!username.empty()) body["username"] = username;
    return dev("POST", "/dev/v1/approve", body);
  }

  // Pairs this computer as a user would: a code, the phone's approval, one
  // poll. The device id, or "" when any step failed.
  std::string link_computer(const std::string& email, const std::string& username = "") {
    const auto start = link::requestPairingCode(*client, "linux", "Test computer");
    if (!start || approve(start->code, email, username).status != 200) return "";
    const auto poll = link::pollPairing(*client, *device_store, *start);
    if (!poll || *poll != link::POLL_LINKED) return "";
    return link::readDeviceId(*device_store).value_or("");
  }

  // A solo session started on the phone; its JSON ({"id", "ends_at", ...}).
  Json start_session(const std::string& email, const std::string& profile = "code",
                     double minutes = 25) const {
    return dev("POST", "/dev/v1/sessions",
               Json{{"email", email}, {"profile", profile}, {"minutes", minutes}})
        .json();
  }
  void end_session(const std::string& id) const {
    dev("POST", "/dev/v1/sessions/" + id + "/end", Json::object());
  }
  Json stored_segments(const std::string& session_id) const {
    return dev("GET", "/dev/v1/sessions/" + session_id + "/segments").json();
  }
  // The next `count` requests under `path` answer `status` (with `code`).
  void fail_next(const std::string& path, int status, int count = 1,
                 const std::string& code = "") const {
    Json fault = {{"path_prefix", path}, {"status", status}, {"count", count}};
    if (!code.empty()) fault["code"] = code;
    dev("POST", "/dev/v1/faults", fault);
  }
  // The next `count` requests under `path` get their connection closed unanswered.
  void drop_next(const std::string& path, int count = 1) const {
    dev("POST", "/dev/v1/faults", Json{{"path_prefix", path}, {"drop", true}, {"count", count}});
  }
  void clear_faults() const { dev("DELETE", "/dev/v1/faults"); }
  // How many requests reached `path` (prefix) since the log was last cleared.
  int requests_to(const std::string& path) const {
    const Json log = dev("GET", "/dev/v1/requests?path_prefix=" + path).json();
    return log.is_object() && log.contains("count") ? log["count"].get<int>() : -1;
  }

 private:
  static std::string& error() {
    static std::string text;
    return text;
  }
};

}  // namespace kelvora::testing
