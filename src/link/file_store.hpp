#pragma once
// A per-user KeyValueStore in a folder of its own (mode 0700), one file per
// key (mode 0600), each write atomic: a temporary file is written and
// synced, renamed over the old one, and the folder synced.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "link/key_value_store.hpp"

namespace kelvora::link {

// Keys are 1 to 64 of [a-z0-9-], so a key can never name another path.
bool is_valid_store_key(std::string_view key);

// The program's state folder: $XDG_STATE_HOME/kelvora when XDG_STATE_HOME
// is an absolute path, else $HOME/.local/state/kelvora. Nothing when
// neither is usable.
std::optional<std::filesystem::path> state_folder(const char* xdg_state_home, const char* home);
std::optional<std::filesystem::path> default_state_folder();

// mkdir -p with mode 0700 for every folder created; the last one is made
// 0700 even when it existed, since it is the program's own.
bool make_private_folder(const std::filesystem::path& folder);

class FileStore final : public KeyValueStore {
 public:
  // Larger files are not read back (they were not written by this store).
  static constexpr std::size_t MAX_VALUE_BYTES = 1024 * 1024;

  // The folder is created (0700) on the first write.
  explicit FileStore(std::filesystem::path folder);

  std::optional<std::string> get(const std::string& key) override;
  common::Result<void> set(const std::string& key, const std::string& value) override;
  common::Result<void> remove(const std::string& key) override;

  const std::filesystem::path& folder() const { return folder_; }

 private:
  bool ensure_folder();

  std::filesystem::path folder_;
};

}  // namespace kelvora::link
