#pragma once
// The front window on GNOME Shell (43 and later), which offers no public way
// to read it: our extension (gnome_extension.hpp) publishes it on the
// shell's bus name, and every tick asks it. The factory installs and
// enables the extension when tracking is turned on; until the next login
// the shell has not loaded it and the source has nothing.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "tracker/linux/application_lookup.hpp"
#include "tracker/linux/session_bus.hpp"
#include "tracker/sampler_sources.hpp"

namespace kelvora::tracker::linux_desktop {

inline constexpr const char* GNOME_SHELL_SERVICE = "org.gnome.Shell";

class GnomeFrontWindow final : public FrontWindowSource {
 public:
  // `until_answered`: the line the linked screen shows while the extension
  // does not answer (what is missing and what the user can do).
  GnomeFrontWindow(std::shared_ptr<SessionBus> bus, std::shared_ptr<ApplicationLookup> lookup,
                   std::string until_answered);
  std::optional<ForegroundApp> frontmost_app() override;
  std::optional<std::string> missing() override;

 private:
  std::shared_ptr<SessionBus> bus_;
  std::shared_ptr<ApplicationLookup> lookup_;
  std::string until_answered_;
  bool answered_ = false;  // the extension answered the last question
};

// Installs and enables the extension for the running shell (saying on
// stderr what the user must do when it is not loaded yet), then the source.
std::shared_ptr<FrontWindowSource> make_gnome_front_window(
    const std::shared_ptr<SessionBus>& bus, std::shared_ptr<ApplicationLookup> lookup,
    const std::filesystem::path& data_home);

// Whether the shell at `bus` runs our extension now.
bool gnome_extension_running(SessionBus& bus);

}  // namespace kelvora::tracker::linux_desktop
