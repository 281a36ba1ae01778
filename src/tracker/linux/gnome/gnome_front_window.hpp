#pragma once
// The front window on GNOME Shell (43 and later), which offers no public way
// to read it: our extension (gnome_extension.hpp) publishes it on the
// shell's bus name. The source asks it once, then again only after its
// Changed signal or a new shell (served from a main context of the sampler
// thread's own between ticks), so an unchanged window costs no call. The factory
// installs and enables the extension when tracking is turned on; until the
// next login the shell has not loaded it and the source asks every tick.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "tracker/linux/application_lookup.hpp"
#include "tracker/linux/service_signals.hpp"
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
  ~GnomeFrontWindow() override;
  GnomeFrontWindow(const GnomeFrontWindow&) = delete;
  GnomeFrontWindow& operator=(const GnomeFrontWindow&) = delete;

  std::optional<ForegroundApp> frontmost_app() override;
  std::optional<std::string> missing() override;

 private:
  std::optional<ForegroundApp> ask();
  static void on_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                         GVariant*, gpointer self);

  std::shared_ptr<SessionBus> bus_;
  std::shared_ptr<ApplicationLookup> lookup_;
  std::string until_answered_;
  bool answered_ = false;               // the extension answered the last question
  bool changed_ = true;                 // a Changed came since that answer (or none was had)
  std::optional<ForegroundApp> front_;  // as last answered
  // Last, so that it ends first: no callback outlives the fields it sets.
  std::unique_ptr<ServiceSignals> changes_;  // followed from the first tick on
};

// Installs and enables the extension for the running shell (saying on
// stderr what the user must do when it is not loaded yet), then the source.
std::shared_ptr<FrontWindowSource> make_gnome_front_window(
    const std::shared_ptr<SessionBus>& bus, std::shared_ptr<ApplicationLookup> lookup,
    const std::filesystem::path& data_home);

// Whether the shell at `bus` runs our extension now and answers us.
bool gnome_extension_running(SessionBus& bus);

// Takes our extension off the shell's list of enabled extensions (the
// computer was unlinked: nothing is to be recorded); the running shell
// disables it at once. Quiet where GNOME Shell's settings are not installed.
void disable_gnome_extension();

}  // namespace kelvora::tracker::linux_desktop
