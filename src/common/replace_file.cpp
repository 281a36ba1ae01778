#include "common/replace_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace kelvora::common {
namespace {

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::optional<ReplaceFileFailure> replace_file(const std::filesystem::path& file,
                                               std::string_view contents, mode_t mode,
                                               FileFlush flush) {
  std::string temp = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // a new file, created with mode 0600
  if (fd < 0) {
    const int error = errno;
    return ReplaceFileFailure{temp, error};
  }
  bool written = ::fchmod(fd, mode) == 0 && write_all(fd, contents) &&
                 (flush == FileFlush::page_cache || ::fsync(fd) == 0);
  int error = written ? 0 : errno;
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    ::unlink(temp.c_str());
    return ReplaceFileFailure{temp, error};
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    error = errno;
    ::unlink(temp.c_str());
    return ReplaceFileFailure{file, error};
  }
  return std::nullopt;
}

}  // namespace kelvora::common
