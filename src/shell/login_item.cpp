#include "shell/login_item.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "common/replace_file.hpp"

namespace kelvora::shell {
namespace fs = std::filesystem;
namespace {

std::string describe(const std::string& what, const fs::path& path, int error) {
  return what + " " + path.string() + ": " + std::strerror(error);
}

// A reader of the item never sees half of it.
common::Result<void> write_atomically(const fs::path& file, const std::string& contents) {
  const std::optional<common::ReplaceFileFailure> failure =
      common::replace_file(file, contents, 0644);
  if (failure) return common::failure(describe("could not write", failure->path, failure->error));
  return {};
}

}  // namespace

FileLoginItem::FileLoginItem(Locate locate, std::optional<std::string> contents,
                             std::string contents_error)
    : locate_(std::move(locate)),
      contents_(std::move(contents)),
      contents_error_(std::move(contents_error)) {}

common::Result<void> FileLoginItem::enable() {
  if (!contents_) return common::failure(contents_error_);
  ItemLocation where = locate_();
  if (where.file.empty()) return common::failure(where.error);
  std::error_code error;
  fs::create_directories(where.file.parent_path(), error);
  if (error) {
    return common::failure("could not create " + where.file.parent_path().string() + ": " +
                           error.message());
  }
  return write_atomically(where.file, *contents_);
}

common::Result<void> FileLoginItem::disable() {
  ItemLocation where = locate_();
  if (where.file.empty()) return common::failure(where.error);
  if (::unlink(where.file.c_str()) != 0 && errno != ENOENT) {
    return common::failure(describe("could not remove", where.file, errno));
  }
  return {};
}

common::Result<bool> FileLoginItem::is_enabled() {
  ItemLocation where = locate_();
  if (where.file.empty()) return common::failure(where.error);
  struct stat info {};
  if (::lstat(where.file.c_str(), &info) == 0) return true;
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return common::failure(describe("could not look at", where.file, errno));
}

std::optional<fs::path> home_folder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return fs::path(home);
  struct passwd* entry = ::getpwuid(::getuid());
  if (entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
    return fs::path(entry->pw_dir);
  }
  return std::nullopt;
}

}  // namespace kelvora::shell
