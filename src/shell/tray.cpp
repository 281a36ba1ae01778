#include "shell/tray.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string_view>

#include "common/replace_file.hpp"
#include "shell/embedded_files.hpp"

namespace kelvora::shell {
namespace {

// A folder that exists, is not a link, belongs to this user and is closed to
// everyone else; created when missing.
bool private_folder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

std::optional<std::string> icon_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    std::string folder = std::string(runtime) + "/kelvora";
    if (private_folder(folder)) return folder;
  }
  std::string folder =
      std::filesystem::temp_directory_path().string() + "/kelvora-" + std::to_string(::getuid());
  if (private_folder(folder)) return folder;
  return std::nullopt;
}

bool write_file(const std::string& path, std::span<const unsigned char> bytes) {
  const std::string_view contents(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return !common::replace_file(path, contents, 0600);
}

}  // namespace

std::optional<std::string> find_tray_icon_theme(const std::filesystem::path& program) {
  const std::filesystem::path folder = program.parent_path();
  for (const std::filesystem::path& theme :
       {folder / "icons", folder.parent_path() / "share" / "icons"}) {
    std::error_code error;
    const std::filesystem::path icon =
        theme / "hicolor" / "32x32" / "status" / (std::string(TRAY_ICON_NAME) + ".png");
    if (std::filesystem::is_regular_file(icon, error)) return theme.string();
  }
  return std::nullopt;
}

std::optional<std::string> write_tray_icon() {
  std::span<const unsigned char> icon = embedded_tray_icon();
  if (icon.empty()) return std::nullopt;
  std::optional<std::string> folder = icon_folder();
  if (!folder) return std::nullopt;
  std::string path = *folder + "/tray-icon-32.png";
  if (!write_file(path, icon)) return std::nullopt;
  return path;
}

}  // namespace kelvora::shell
