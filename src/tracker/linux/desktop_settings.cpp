#include "tracker/linux/desktop_settings.hpp"

#include <cstdlib>
#include <string_view>

namespace kelvora::tracker::linux_desktop {
namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::vector<std::filesystem::path> application_dirs_from(const std::string& data_home,
                                                         const std::string& home,
                                                         const std::string& data_dirs) {
  std::vector<std::filesystem::path> dirs;
  const auto add = [&](const std::filesystem::path& base) {
    if (base.is_absolute()) dirs.push_back(base / "applications");  // relative ones are invalid
  };
  if (!data_home.empty()) {
    add(data_home);
  } else if (!home.empty()) {
    add(std::filesystem::path(home) / ".local" / "share");
  }
  std::string_view rest = data_dirs.empty() ? "/usr/local/share:/usr/share" : data_dirs;
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string_view one = rest.substr(0, colon);
    if (!one.empty()) add(std::filesystem::path(one));
    rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon + 1);
  }
  return dirs;
}

}  // namespace

DesktopSettings settings_from_environment() {
  DesktopSettings settings;
  settings.x11_display = environment("DISPLAY");
  settings.application_dirs = application_dirs_from(
      environment("XDG_DATA_HOME"), environment("HOME"), environment("XDG_DATA_DIRS"));
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    settings.messages_locale = environment(name);
    if (!settings.messages_locale.empty()) break;
  }
  return settings;
}

}  // namespace kelvora::tracker::linux_desktop
