#pragma once
// The stand-in served in-process on a free loopback port, with a fake clock
// the tests move forward, and a small HTTP client for it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "common/clock.hpp"
#include "common/json.hpp"
#include "server.hpp"

namespace kelvora::devbackend::testing {

inline const std::string API_KEY = "sb_publishable_kelvoraLocalDevelopmentKey_0001";

struct Answer {
  int status = 0;  // 0 when no answer came
  httplib::Headers headers;
  std::string body;
  Json json() const;  // the body parsed, or a discarded value
  std::string header(const std::string& name) const;
};

// A computer paired and signed in for an account.
struct Linked {
  std::string device_id;
  std::string user_id;
  std::string access_token;
  std::string refresh_token;
};

class BackendTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Restarts the server with other settings (a fresh in-memory database unless db_path is set).
  void restart(Settings settings);

  // One request; `headers` come in addition to nothing else (no apikey unless given).
  Answer request(const std::string& method, const std::string& path, const std::string& body = {},
                 const httplib::Headers& headers = {});
  // Requests as the desktop sends them: apikey, and the bearer when given.
  Answer auth_post(const std::string& path, const Json& body,
                   const std::optional<std::string>& bearer = std::nullopt,
                   bool api_version = true);
  // POST /auth/v1/token?grant_type=refresh_token with that refresh token.
  Answer refresh_with(const Json& refresh_token);
  Answer get_user(const std::string& access_token);
  Answer rpc(const std::string& name, const Json& args,
             const std::optional<std::string>& bearer = std::nullopt);
  Answer pair_device(const Json& body);
  Answer dev_post(const std::string& path, const Json& body = Json::object());
  Answer dev_get(const std::string& path);

  // start, approve, poll, verify and link: a linked computer of `email`.
  Linked link_computer(const std::string& email, const std::string& username = "tester");
  // Starts a session for the account and answers its id.
  std::string start_session(const std::string& email, const std::string& profile = "code",
                            double minutes = 25);
  Json segments_of(const std::string& session_id);

  common::FakeClock clock_;
  Settings settings_;
  std::unique_ptr<DevBackend> backend_;
  std::thread thread_;

 private:
  void start();
  void stop();
};

Json segment(const std::string& start_at, const std::string& end_at, const std::string& state);

}  // namespace kelvora::devbackend::testing
