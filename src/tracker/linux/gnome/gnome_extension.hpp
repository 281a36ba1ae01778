#pragma once
// Our GNOME Shell extension, shipped inside the program: it follows the
// shell's focused window and publishes it on the shell's own bus name
// (org.gnome.Shell) as app.kelvora.FrontWindow at /app/kelvora/FrontWindow:
// Get() -> (GTK application id, sandboxed app id, WM_CLASS, pid), and a
// Changed signal sent to each caller that Get answered. It answers only
// callers whose process runs the program file it was installed for (anyone
// else gets AccessDenied) and gives no window title; when that file is gone
// it takes itself off the shell's list of enabled extensions. GNOME Shell
// loads a newly installed extension only at the next login.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace kelvora::tracker::linux_desktop {

inline constexpr std::string_view GNOME_EXTENSION_UUID = "kelvora-front-window@kelvora.app";

struct ExtensionFiles {
  std::string metadata_json;
  std::string extension_js;
};

// The files for a shell of `major` version, answering only processes that
// run `program`: the 43/44 format below 45, the ES-module format from 45 on.
ExtensionFiles gnome_extension_files(int major, const std::filesystem::path& program = {});

// The shell's major version from its ShellVersion text ("43.9" -> 43).
std::optional<int> shell_major_version(std::string_view version);

// Writes the files under `data_home`/gnome-shell/extensions/<uuid>/ unless
// they are there already; a failure says what could not be written.
common::Result<void> install_gnome_extension(const std::filesystem::path& data_home, int major,
                                             const std::filesystem::path& program = {});

}  // namespace kelvora::tracker::linux_desktop
