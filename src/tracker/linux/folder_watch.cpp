#include "tracker/linux/folder_watch.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace kelvora::tracker::linux_desktop {
namespace {

constexpr uint32_t CHANGES = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                             IN_DELETE_SELF | IN_MOVE_SELF;
// Reads per call: enough for a package manager's burst, bounded for a flood.
constexpr int MAX_READS = 16;

}  // namespace

FolderWatch::FolderWatch(const std::vector<std::filesystem::path>& folders)
    : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (fd_ < 0) return;
  for (const std::filesystem::path& folder : folders)
    if (inotify_add_watch(fd_, folder.c_str(), CHANGES | IN_ONLYDIR) >= 0) ++watches_;
}

FolderWatch::~FolderWatch() {
  if (fd_ >= 0) close(fd_);
}

bool FolderWatch::changed() {
  if (fd_ < 0) return false;
  alignas(inotify_event) std::array<char, 4096> buffer;
  bool any = false;
  for (int i = 0; i < MAX_READS; ++i) {
    const ssize_t got = read(fd_, buffer.data(), buffer.size());
    if (got <= 0) break;
    any = true;
  }
  return any;
}

}  // namespace kelvora::tracker::linux_desktop
