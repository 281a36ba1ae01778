#include "support/devbackend_process.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace kelvora::testing {
namespace {

std::string& error_slot() {
  static std::string error;
  return error;
}

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

int64_t steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool wait_for(int fd, short events, int64_t deadline_ms) {
  for (;;) {
    const int64_t now = steady_ms();
    if (now >= deadline_ms) return false;
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, static_cast<int>(deadline_ms - now));
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

// Status and body of a complete HTTP/1.1 answer (chunked bodies decoded).
DevAnswer parse_answer(const std::string& raw) {
  DevAnswer a;
  const auto head_end = raw.find("\r\n\r\n");
  if (head_end == std::string::npos || raw.compare(0, 5, "HTTP/") != 0) return a;
  const auto blank = raw.find(' ');
  a.status = std::atoi(raw.c_str() + blank + 1);
  std::string head = raw.substr(0, head_end);
  for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string body = raw.substr(head_end + 4);
  if (head.find("transfer-encoding: chunked") == std::string::npos) {
    a.body = std::move(body);
    return a;
  }
  std::size_t at = 0;
  while (at < body.size()) {
    const auto line_end = body.find("\r\n", at);
    if (line_end == std::string::npos) break;
    const std::size_t size = std::strtoul(body.substr(at, line_end - at).c_str(), nullptr, 16);
    if (size == 0) break;
    a.body += body.substr(line_end + 2, size);
    at = line_end + 2 + size + 2;
  }
  return a;
}

}  // namespace

Json DevAnswer::json() const { return Json::parse(body, nullptr, false); }

int free_loopback_port() {
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a = loopback(0);
  if (s.get() < 0 || ::bind(s.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 0;
  socklen_t len = sizeof a;
  if (::getsockname(s.get(), reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.sin_port);
}

DevAnswer loopback_request(int port, const std::string& method, const std::string& path,
                           const std::string& body,
                           const std::vector<std::pair<std::string, std::string>>& headers,
                           int timeout_ms) {
  const int64_t deadline = steady_ms() + timeout_ms;
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a = loopback(port);
  if (s.get() < 0 || ::connect(s.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return {};
  std::string request =
      method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
      "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
  request += "\r\n" + body;
  for (std::size_t sent = 0; sent < request.size();) {
    if (!wait_for(s.get(), POLLOUT, deadline)) return {};
    const ssize_t n = ::send(s.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return {};
    sent += static_cast<std::size_t>(n);
  }
  std::string raw;
  char buffer[16 * 1024];
  for (;;) {
    if (!wait_for(s.get(), POLLIN, deadline)) return {};
    const ssize_t n = ::recv(s.get(), buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    raw.append(buffer, static_cast<std::size_t>(n));
  }
  return parse_answer(raw);
}

const std::string& DevbackendProcess::last_error() { return error_slot(); }

std::string DevbackendProcess::executable() {
  if (const char* env = std::getenv("KELVORA_DEVBACKEND"); env && *env) return env;
  return std::string(KELVORA_BINARY_DIR) + "/tools/devbackend/kelvora-devbackend";
}

std::unique_ptr<DevbackendProcess> DevbackendProcess::start(const DevbackendOptions& options) {
  const std::string program = executable();
  if (::access(program.c_str(), X_OK) != 0) {
    error_slot() = "no executable at " + program;
    return nullptr;
  }
  for (int attempt = 0; attempt < 5; ++attempt) {
    const int port = free_loopback_port();
    if (port == 0) continue;
    std::vector<std::string> args = {program, "--port", std::to_string(port)};
    if (!options.db_path.empty()) args.insert(args.end(), {"--db", options.db_path});
    if (options.token_lifetime_s)
      args.insert(args.end(), {"--token-lifetime", std::to_string(*options.token_lifetime_s)});
    if (options.code_lifetime_s)
      args.insert(args.end(), {"--code-lifetime", std::to_string(*options.code_lifetime_s)});
    args.insert(args.end(), options.extra_args.begin(), options.extra_args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) {
      error_slot() = std::string("fork: ") + std::strerror(errno);
      return nullptr;
    }
    if (pid == 0) {
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    auto process = std::make_unique<DevbackendProcess>(pid, port);
    const int64_t deadline = steady_ms() + options.start_timeout_ms;
    while (steady_ms() < deadline && process->running()) {
      if (process->dev("GET", "/dev/v1/health").status == 200) return process;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    error_slot() = process->running() ? "no health answer on port " + std::to_string(port)
                                      : "exited at start on port " + std::to_string(port);
  }
  return nullptr;
}

bool DevbackendProcess::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

DevbackendProcess::~DevbackendProcess() {
  if (!running()) return;
  ::kill(pid_, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

DevAnswer DevbackendProcess::dev(
    const std::string& method, const std::string& path, const std::optional<Json>& body,
    const std::vector<std::pair<std::string, std::string>>& headers) const {
  auto all = headers;
  std::string text;
  if (body) {
    text = body->dump();
    all.emplace_back("Content-Type", "application/json");
  }
  return loopback_request(port_, method, path, text, all);
}

}  // namespace kelvora::testing
