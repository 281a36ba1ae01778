#pragma once
// Runs the local backend stand-in (kelvora-devbackend) as a child process on
// a free loopback port for the length of a test, and talks to its /dev/v1
// test endpoints with a small HTTP client of its own (so that the client
// under test is never its own judge).
//
//   auto backend = kelvora::testing::DevbackendProcess::start({.token_lifetime_s = 5});
//   ASSERT_TRUE(backend) << kelvora::testing::DevbackendProcess::last_error();
//   backend->base_url();                       // "http://127.0.0.1:<port>"
//   backend->dev("POST", "/dev/v1/approve", {{"code", c}, {"email", e}, {"username", u}});
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"

namespace kelvora::testing {

struct DevbackendOptions {
  std::optional<int> token_lifetime_s{};  // --token-lifetime
  std::optional<int> code_lifetime_s{};   // --code-lifetime
  std::string db_path{};                  // --db (empty: in memory)
  std::vector<std::string> extra_args{};
  int start_timeout_ms = 10'000;
};

struct DevAnswer {
  int status = 0;  // 0: no answer
  std::string body;
  Json json() const;  // the body parsed, or a discarded value
};

class DevbackendProcess {
 public:
  // Starts the server (a few tries with other ports if one is taken) and
  // waits until /dev/v1/health answers. Null on failure; see last_error().
  static std::unique_ptr<DevbackendProcess> start(const DevbackendOptions& options = {});
  static const std::string& last_error();
  // $KELVORA_DEVBACKEND, else the build tree's tools/devbackend/kelvora-devbackend.
  static std::string executable();

  // Takes over a started child; start() is the way to get one.
  DevbackendProcess(pid_t pid, int port) : pid_(pid), port_(port) {}
  ~DevbackendProcess();  // SIGTERM, then SIGKILL after a grace period
  DevbackendProcess(const DevbackendProcess&) = delete;
  DevbackendProcess& operator=(const DevbackendProcess&) = delete;

  int port() const { return port_; }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  pid_t pid() const { return pid_; }
  bool running();

  // One request to the server (HTTP/1.1, Connection: close). `body` is sent
  // as JSON when given.
  DevAnswer dev(const std::string& method, const std::string& path,
                const std::optional<Json>& body = std::nullopt,
                const std::vector<std::pair<std::string, std::string>>& headers = {}) const;

 private:
  pid_t pid_;
  int port_;
};

// A port on 127.0.0.1 that was free a moment ago.
int free_loopback_port();

// A bare HTTP/1.1 request to 127.0.0.1:`port`.
DevAnswer loopback_request(int port, const std::string& method, const std::string& path,
                           const std::string& body,
                           const std::vector<std::pair<std::string, std::string>>& headers,
                           int timeout_ms = 5'000);

}  // namespace kelvora::testing
