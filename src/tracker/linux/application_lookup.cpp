#include "tracker/linux/application_lookup.hpp"

#include <utility>

namespace kelvora::tracker::linux_desktop {

ApplicationLookup::ApplicationLookup(std::vector<std::filesystem::path> application_dirs,
                                     std::string messages_locale)
    : application_dirs_(std::move(application_dirs)),
      messages_locale_(std::move(messages_locale)) {}

ForegroundApp ApplicationLookup::identify(const WindowIdentity& window) {
  if (!index_ || watch_->changed()) {
    // Watched first: a file written during the scan is not missed.
    watch_ = std::make_unique<FolderWatch>(application_dirs_);
    index_ = DesktopIndex::scan(application_dirs_, messages_locale_);
  }
  return identify_application(window, *index_);
}

}  // namespace kelvora::tracker::linux_desktop
