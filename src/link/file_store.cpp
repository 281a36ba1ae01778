#include "link/file_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/read_regular_file.hpp"
#include "common/replace_file.hpp"

namespace kelvora::link {
namespace {

// Closes a file descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool sync_folder(const std::filesystem::path& folder) {
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.get() >= 0 && ::fsync(fd.get()) == 0;
}

}  // namespace

bool make_private_folder(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  return (info.st_mode & 0777) == 0700 || ::chmod(folder.c_str(), 0700) == 0;
}

bool is_valid_store_key(std::string_view key) {
  return !key.empty() && key.size() <= 64 && std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

std::optional<std::filesystem::path> state_folder(const char* xdg_state_home, const char* home) {
  if (xdg_state_home && xdg_state_home[0] == '/')
    return std::filesystem::path(xdg_state_home) / "kelvora";
  if (home && home[0] == '/') return std::filesystem::path(home) / ".local" / "state" / "kelvora";
  return std::nullopt;
}

std::optional<std::filesystem::path> default_state_folder() {
  return state_folder(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}

FileStore::FileStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

bool FileStore::ensure_folder() { return make_private_folder(folder_); }

std::optional<std::string> FileStore::get(const std::string& key) {
  if (!is_valid_store_key(key)) return std::nullopt;
  return common::read_regular_file(folder_ / key, MAX_VALUE_BYTES);
}

common::Result<void> FileStore::set(const std::string& key, const std::string& value) {
  if (!is_valid_store_key(key)) return refused_store_key();
  if (!ensure_folder())
    return common::failure("cannot make the private folder " + folder_.string());
  if (auto failed = common::replace_file(folder_ / key, value, 0600)) {
    return common::failure("cannot write " + failed->path.string() + ": " +
                           std::strerror(failed->error));
  }
  // The folder is synced too, so that the rename itself outlives a crash.
  if (!sync_folder(folder_)) return common::failure("cannot flush the folder " + folder_.string());
  return {};
}

common::Result<void> FileStore::remove(const std::string& key) {
  if (!is_valid_store_key(key)) return refused_store_key();
  if (::unlink((folder_ / key).c_str()) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};  // nothing there
    return common::failure("cannot remove " + (folder_ / key).string() + ": " +
                           std::strerror(errno));
  }
  sync_folder(folder_);
  return {};
}

}  // namespace kelvora::link
