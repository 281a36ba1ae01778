#pragma once
// A loopback server that answers each request with the next of a list of raw
// answers (any bytes at all: a broken status line, folded headers, ...), for
// the HTTP transport's tests and its fuzz target. The last answer repeats.
// With keep_alive it reads the next request on the same connection, else it
// closes the connection after each answer. Header-only: the fuzz build has no
// test libraries.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kelvora::testing {

class ScriptedHttpServer {
 public:
  explicit ScriptedHttpServer(bool keep_alive = false) : keep_alive_(keep_alive) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~ScriptedHttpServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
  }
  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

  // 0 when no port could be had.
  int port() const { return port_; }
  std::string url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

  // The answers for the next requests, from the first.
  void set_answers(std::vector<std::string> answers) {
    std::lock_guard lock(mutex_);
    answers_ = std::move(answers);
    next_ = 0;
  }
  int connections() const { return connections_; }
  int requests() const { return requests_; }

 private:
  static constexpr int POLL_MS = 50;

  std::string next_answer() {
    std::lock_guard lock(mutex_);
    if (answers_.empty()) return {};
    const std::string& answer = answers_[std::min(next_, answers_.size() - 1)];
    ++next_;
    return answer;
  }

  // One request's head and the body it announces; false when the peer closed
  // or went quiet.
  bool read_request(int c, std::string& pending) {
    size_t head_end;
    while ((head_end = pending.find("\r\n\r\n")) == std::string::npos) {
      if (!read_some(c, pending)) return false;
    }
    size_t body = 0;
    std::string head = pending.substr(0, head_end);
    for (char& ch : head) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    if (const size_t at = head.find("\r\ncontent-length:"); at != std::string::npos)
      body = std::strtoul(head.c_str() + at + 17, nullptr, 10);
    while (pending.size() < head_end + 4 + body) {
      if (!read_some(c, pending)) return false;
    }
    pending.erase(0, head_end + 4 + body);
    return true;
  }

  bool read_some(int c, std::string& pending) {
    for (int waited = 0; waited < 2000; waited += POLL_MS) {
      if (stop_) return false;
      pollfd p{c, POLLIN, 0};
      const int ready = ::poll(&p, 1, POLL_MS);
      if (ready < 0) return false;
      if (ready == 0) continue;
      char buf[4096];
      const ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return false;
      pending.append(buf, static_cast<size_t>(n));
      return true;
    }
    return false;
  }

  static void send_all(int c, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(c, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }

  void serve_connection(int c) {
    std::string pending;
    while (!stop_ && read_request(c, pending)) {
      ++requests_;
      send_all(c, next_answer());
      if (!keep_alive_) break;
    }
    ::shutdown(c, SHUT_WR);
    ::close(c);
  }

  void serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, POLL_MS) <= 0) continue;
      const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      ++connections_;
      serve_connection(c);
    }
  }

  const bool keep_alive_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> requests_{0};
  std::mutex mutex_;
  std::vector<std::string> answers_;
  size_t next_ = 0;
  std::thread thread_;
};

}  // namespace kelvora::testing
