#include "backend_fixture.hpp"

#include <csignal>

namespace kelvora::devbackend::testing {

Json Answer::json() const { return Json::parse(body, nullptr, false); }

std::string Answer::header(const std::string& name) const {
  const auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

void BackendTest::SetUp() {
  std::signal(SIGPIPE, SIG_IGN);
  settings_.port = 0;
  start();
}

void BackendTest::TearDown() { stop(); }

void BackendTest::start() {
  backend_ = std::make_unique<DevBackend>(settings_, clock_);
  ASSERT_TRUE(backend_->bind());
  thread_ = std::thread([this] { backend_->run(); });
  // Serve only once the listener runs, so the first request is not refused.
  for (int i = 0; i < 200 && request("GET", "/dev/v1/health").status != 200; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void BackendTest::stop() {
  if (!backend_) return;
  backend_->stop();
  if (thread_.joinable()) thread_.join();
  backend_.reset();
}

void BackendTest::restart(Settings settings) {
  stop();
  settings_ = std::move(settings);
  settings_.port = 0;
  start();
}

Answer BackendTest::request(const std::string& method, const std::string& path,
                            const std::string& body, const httplib::Headers& headers) {
  httplib::Client client("127.0.0.1", backend_->port());
  client.set_read_timeout(10, 0);
  httplib::Result result = method == "GET" ? client.Get(path, headers)
                           : method == "DELETE"
                               ? client.Delete(path, headers)
                               : client.Post(path, headers, body, "application/json");
  if (!result) return {};
  return {result->status, result->headers, result->body};
}

Answer BackendTest::auth_post(const std::string& path, const Json& body,
                              const std::optional<std::string>& bearer, bool api_version) {
  httplib::Headers headers = {{"apikey", API_KEY},
                              {"Authorization", "Bearer " + bearer.value_or(API_KEY)}};
  if (api_version) headers.emplace("X-Supabase-Api-Version", "2024-01-01");
  return request("POST", "/auth/v1" + path, body.is_null() ? "" : body.dump(), headers);
}

Answer BackendTest::refresh_with(const Json& refresh_token) {
  return auth_post("/token?grant_type=refresh_token", {{"refresh_token", refresh_token}});
}

Answer BackendTest::get_user(const std::string& access_token) {
  return request("GET", "/auth/v1/user", {},
                 {{"apikey", API_KEY},
                  {"Authorization", "Bearer " + access_token},
                  {"X-Supabase-Api-Version", "2024-01-01"}});
}

Answer BackendTest::rpc(const std::string& name, const Json& args,
                        const std::optional<std::string>& bearer) {
  return request("POST", "/rest/v1/rpc/" + name, args.dump(),
                 {{"apikey", API_KEY},
                  {"Authorization", "Bearer " + bearer.value_or(API_KEY)},
                  {"Content-Profile", "public"}});
}

Answer BackendTest::pair_device(const Json& body) {
  return request("POST", "/functions/v1/pair_device", body.dump(), {{"apikey", API_KEY}});
}

Answer BackendTest::dev_post(const std::string& path, const Json& body) {
  return request("POST", "/dev/v1" + path, body.dump());
}

Answer BackendTest::dev_get(const std::string& path) { return request("GET", "/dev/v1" + path); }

Linked BackendTest::link_computer(const std::string& email, const std::string& username) {
  Linked linked;
  const Json code =
      pair_device({{"action", "start"}, {"platform", "linux"}, {"name", "box"}}).json();
  EXPECT_EQ(dev_post("/approve", {{"code", code["code"]}, {"email", email}, {"username", username}})
                .status,
            200);
  const Json approved =
      pair_device({{"action", "poll"}, {"code", code["code"]}, {"secret", code["secret"]}}).json();
  EXPECT_EQ(approved.value("status", ""), "approved");
  linked.device_id = approved.value("device_id", "");
  const Json session = auth_post("/verify", {{"type", "magiclink"},
                                             {"token_hash", approved.value("token_hash", "")}})
                           .json();
  linked.access_token = session.value("access_token", "");
  linked.refresh_token = session.value("refresh_token", "");
  linked.user_id = session.is_object() ? session["user"].value("id", "") : "";
  EXPECT_EQ(
      rpc("link_device_session", {{"p_device", linked.device_id}}, linked.access_token).status,
      204);
  return linked;
}

std::string BackendTest::start_session(const std::string& email, const std::string& profile,
                                       double minutes) {
  const Answer a =
      dev_post("/sessions", {{"email", email}, {"profile", profile}, {"minutes", minutes}});
  EXPECT_EQ(a.status, 200) << a.body;
  return a.json().value("id", "");
}

Json BackendTest::segments_of(const std::string& session_id) {
  return dev_get("/sessions/" + session_id + "/segments").json();
}

Json segment(const std::string& start_at, const std::string& end_at, const std::string& state) {
  return {{"start_at", start_at}, {"end_at", end_at}, {"state", state}};
}

}  // namespace kelvora::devbackend::testing
