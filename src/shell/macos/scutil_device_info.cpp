#include "shell/macos/scutil_device_info.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace kelvora::shell::macos {
namespace {

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

bool make_pipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end.fd = fds[0];
  write_end.fd = fds[1];
  return true;
}

// Reads both pipes until each is closed; standard error is drained so a
// chatty child cannot block on a full pipe.
std::string read_both(Fd& out, Fd& err) {
  std::string captured;
  std::array<char, 4096> buffer{};
  while (out.fd >= 0 || err.fd >= 0) {
    pollfd fds[2] = {{out.fd, POLLIN, 0}, {err.fd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      Fd& fd = i == 0 ? out : err;
      if (fd.fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fd.fd, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fd.reset();
      } else if (i == 0) {
        captured.append(buffer.data(), static_cast<std::size_t>(n));
      }
    }
  }
  return captured;
}

}  // namespace

std::optional<std::string> PosixProcessRunner::run(const std::vector<std::string>& argv) {
  if (argv.empty()) return std::nullopt;
  Fd out_read, out_write, err_read, err_write, status_read, status_write;
  if (!make_pipe(out_read, out_write) || !make_pipe(err_read, err_write) ||
      !make_pipe(status_read, status_write)) {
    return std::nullopt;
  }
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    // Child: only async-signal-safe calls until exec.
    ::dup2(out_write.fd, STDOUT_FILENO);
    ::dup2(err_write.fd, STDERR_FILENO);
    int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0) ::dup2(devnull, STDIN_FILENO);
    ::execvp(args[0], args.data());
    int error = errno;
    ssize_t ignored = ::write(status_write.fd, &error, sizeof error);
    (void)ignored;
    ::_exit(127);
  }
  out_write.reset();
  err_write.reset();
  status_write.reset();

  // The status pipe closes on a successful exec (close-on-exec) and carries
  // errno when exec failed: that is "could not be started".
  int exec_error = 0;
  ssize_t n;
  do {
    n = ::read(status_read.fd, &exec_error, sizeof exec_error);
  } while (n < 0 && errno == EINTR);
  bool started = n == 0;

  std::string captured = read_both(out_read, err_read);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!started) return std::nullopt;
  return captured;
}

DeviceInfo ScutilDeviceInfo::read() {
  std::optional<std::string> output = runner_.run({"scutil", "--get", "ComputerName"});
  std::string name = output ? clean_device_name(*output) : std::string();
  if (name.empty()) name = FALLBACK_NAME;
  return DeviceInfo{std::string(PLATFORM), name};
}

}  // namespace kelvora::shell::macos
