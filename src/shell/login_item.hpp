#pragma once
// The login-item helper: one per-user item that starts the program's own
// executable with "--hidden" when the user logs in. The item exists exactly
// when launch at login is on; nothing else keeps that state.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "common/running_executable.hpp"

namespace kelvora::shell {

// What the item starts and under which name.
struct LoginItemSettings {
  std::string name;        // the product name
  std::string executable;  // absolute, symbolic links resolved
  std::vector<std::string> arguments;
};

class LoginItem {
 public:
  virtual ~LoginItem() = default;
  virtual common::Result<void> enable() = 0;      // writes the item, replacing one that is there
  virtual common::Result<void> disable() = 0;     // removes it; succeeds when it is not there
  virtual common::Result<bool> is_enabled() = 0;  // whether the item is there
  // Where the desktop starts no login items: what the user can add to its
  // start-up instead (one short line); none where it starts them.
  virtual std::optional<std::string> starter_hint() { return std::nullopt; }
};

// Where an item file lives: a path, or the error text of why there is none
// (for example no home folder).
struct ItemLocation {
  std::filesystem::path file;
  std::string error;
};

// The item as one file: the shape both the XDG autostart entry and the
// macOS launch agent take. The location is looked up on every call, the
// contents are made once from the settings.
class FileLoginItem final : public LoginItem {
 public:
  using Locate = std::function<ItemLocation()>;
  // `contents` is none when the settings cannot be written in the item's
  // format; `contents_error` then says why and enable fails with it.
  FileLoginItem(Locate locate, std::optional<std::string> contents, std::string contents_error);

  common::Result<void> enable() override;
  common::Result<void> disable() override;
  common::Result<bool> is_enabled() override;

 private:
  Locate locate_;
  std::optional<std::string> contents_;
  std::string contents_error_;
};

using common::running_executable_path;

// The user's home folder: $HOME when it is absolute, else the password
// database's entry; none when neither gives one.
std::optional<std::filesystem::path> home_folder();

// The login item of the platform this program was built for.
std::unique_ptr<LoginItem> make_platform_login_item(const LoginItemSettings& settings);

}  // namespace kelvora::shell
