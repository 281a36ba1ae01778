#pragma once
// The one way every Linux front-window source names an application: the
// installed desktop files (indexed on first use, on the sampler thread, and
// again after the applications folders changed, so that a program installed
// meanwhile is named) and the alias table, applied to the window's identity
// texts.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tracker/linux/desktop_index.hpp"
#include "tracker/linux/folder_watch.hpp"
#include "tracker/linux/window_identity.hpp"
#include "tracker/sampler_sources.hpp"

namespace kelvora::tracker::linux_desktop {

class ApplicationLookup {
 public:
  ApplicationLookup(std::vector<std::filesystem::path> application_dirs,
                    std::string messages_locale);

  ForegroundApp identify(const WindowIdentity& window);

 private:
  std::vector<std::filesystem::path> application_dirs_;
  std::string messages_locale_;
  std::optional<DesktopIndex> index_;
  std::unique_ptr<FolderWatch> watch_;  // made before each scan
};

}  // namespace kelvora::tracker::linux_desktop
