#include "common/read_regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace kelvora::common {

std::optional<std::string> read_regular_file(const std::filesystem::path& file,
                                             std::size_t max_bytes) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> value;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::size_t>(info.st_size) <= max_bytes) {
    value.emplace();
    std::vector<char> buffer(64 * 1024);
    for (;;) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || value->size() + static_cast<std::size_t>(n) > max_bytes) {
        value.reset();
        break;
      }
      if (n == 0) break;
      value->append(buffer.data(), static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return value;
}

}  // namespace kelvora::common
