#pragma once
// A private Xvfb for one test process: started with -displayfd so that it
// picks a free display number itself, ended when the object goes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace kelvora::testing {

class PrivateXServer {
 public:
  // None when Xvfb cannot be started or reports no display within 10 s.
  static std::unique_ptr<PrivateXServer> start() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return nullptr;
    const int read_end = fds[0], write_end = fds[1];
    // Only the write end goes to Xvfb (as file descriptor 3).
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, write_end, 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"Xvfb",     "-displayfd", "3", "-nolisten", "tcp",
                                     "-noreset", "-screen",    "0", "640x480x24"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(write_end);
    if (spawned != 0) {
      close(read_end);
      return nullptr;
    }
    auto server = std::make_unique<PrivateXServer>(pid);
    const std::optional<std::string> number = read_line(read_end);
    close(read_end);
    if (!number || number->empty()) return nullptr;
    server->display_ = ":" + *number;
    return server;
  }

  explicit PrivateXServer(pid_t pid) : pid_(pid) {}
  ~PrivateXServer() { stop(); }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  const std::string& display() const { return display_; }

  // Ends the server now (a lost connection for its clients). With SIGKILL it
  // ends as in a crash: without destroying its windows first.
  void stop(int signal = SIGTERM) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  static std::optional<std::string> read_line(int fd) {
    std::string line;
    while (true) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 10'000) <= 0) return std::nullopt;
      char c = 0;
      if (read(fd, &c, 1) != 1) return std::nullopt;
      if (c == '\n') return line;
      line.push_back(c);
    }
  }

  pid_t pid_;
  std::string display_;
};

}  // namespace kelvora::testing
