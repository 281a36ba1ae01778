#pragma once
// Whether anything was added to, removed from or rewritten in a few folders
// since the last look (inotify). Asking costs one non-blocking read.
#include <filesystem>
#include <vector>

namespace kelvora::tracker::linux_desktop {

class FolderWatch {
 public:
  // Folders that do not exist (yet) are not watched.
  explicit FolderWatch(const std::vector<std::filesystem::path>& folders);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // True once for all the changes since the last call; also true when the
  // watch itself could not be kept (the kernel's event queue overflowed).
  bool changed();

  // Whether any folder is watched.
  bool watching() const { return watches_ > 0; }

 private:
  int fd_ = -1;
  int watches_ = 0;
};

}  // namespace kelvora::tracker::linux_desktop
