#pragma once
// A folder of installed applications for the targets that look windows up:
// Firefox (with its StartupWMClass) and an entry in a sub-folder, made on
// first use in the process's scratch folder. A target may add files of its
// own beside them.
#include <filesystem>
#include <fstream>

#include "scratch_folder.hpp"

namespace kelvora::fuzz {

inline const std::filesystem::path& fixed_applications() {
  static const std::filesystem::path path = [] {
    std::filesystem::path p = scratch_folder() / "applications";
    std::filesystem::create_directories(p / "sub");
    std::ofstream(p / "firefox.desktop")
        << "[Desktop Entry]\nType=Application\nName=Firefox\nStartupWMClass=firefox\n";
    std::ofstream(p / "sub" / "other.desktop") << "[Desktop Entry]\nType=Application\nName=Other\n";
    return p;
  }();
  return path;
}

}  // namespace kelvora::fuzz
