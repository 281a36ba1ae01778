#pragma once
// A small tmpfs that a test can fill to the last byte: a real file system
// that answers ENOSPC. It is mounted on a fresh folder in a mount namespace
// of the calling thread's own, so nothing outside the test sees it. Needs
// the right to make one (root, as in the test runs); start() says why not.
//
//   std::string why;
//   auto disk = kelvora::testing::SmallTmpfs::start(why);
//   if (!disk) GTEST_SKIP() << why;
//   disk->fill();        // every further write fails with ENOSPC
//   disk->make_room();   // space again
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_folder.hpp"

namespace kelvora::testing {

class SmallTmpfs {
 public:
  static std::unique_ptr<SmallTmpfs> start(std::string& why, std::size_t bytes = 1024 * 1024) {
    auto disk = std::unique_ptr<SmallTmpfs>(new SmallTmpfs());
    if (disk->mount_point_.path().empty()) {
      why = "no temporary folder";
      return nullptr;
    }
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      why = std::string("no mount namespace of its own: ") + std::strerror(errno);
      return nullptr;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("kelvora-test", disk->mount_point_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.c_str()) != 0) {
      why = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
      return nullptr;
    }
    disk->mounted_ = true;
    return disk;
  }

  ~SmallTmpfs() {
    if (mounted_) ::umount2(mount_point_.path().c_str(), MNT_DETACH);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  const std::filesystem::path& path() const { return mount_point_.path(); }

  // Takes every free byte with a filler file; true once a write hit ENOSPC.
  bool fill() {
    const int fd = ::open(filler().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool full = false;
    for (std::size_t chunk : {std::size_t{64 * 1024}, std::size_t{1}}) {
      const std::vector<char> zeros(chunk, 0);
      while (::write(fd, zeros.data(), zeros.size()) == static_cast<ssize_t>(zeros.size())) {
      }
      full = errno == ENOSPC;
    }
    ::close(fd);
    return full;
  }
  // Frees what fill() took.
  void make_room() { std::filesystem::remove(filler()); }

 private:
  SmallTmpfs() = default;
  std::filesystem::path filler() const { return path() / ".filler"; }

  TempFolder mount_point_;
  bool mounted_ = false;
};

}  // namespace kelvora::testing
