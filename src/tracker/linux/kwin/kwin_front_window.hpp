#pragma once
// The front window on KDE Plasma (KWin 5 and 6): a KWin script of ours
// reports every activation to a D-Bus object of ours, which the sampler
// thread serves from a main context of its own between ticks. Calls from
// anyone but KWin are refused.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "tracker/linux/application_lookup.hpp"
#include "tracker/linux/session_bus.hpp"
#include "tracker/linux/window_identity.hpp"
#include "tracker/sampler_sources.hpp"

namespace kelvora::tracker::linux_desktop {

inline constexpr const char* KWIN_SERVICE = "org.kde.KWin";

class KWinFrontWindow final : public FrontWindowSource {
 public:
  // The script file goes to `runtime_dir`/kelvora (private to the user).
  KWinFrontWindow(std::shared_ptr<SessionBus> bus, std::shared_ptr<ApplicationLookup> lookup,
                  std::filesystem::path runtime_dir);
  ~KWinFrontWindow() override;
  KWinFrontWindow(const KWinFrontWindow&) = delete;
  KWinFrontWindow& operator=(const KWinFrontWindow&) = delete;

  std::optional<ForegroundApp> frontmost_app() override;
  std::optional<std::string> missing() override;

 private:
  // Registers our object and loads the script: once, on the sampler thread.
  bool start();
  void wait_for_first_report();
  common::Result<void> load_script(const std::filesystem::path& file);
  void unload_script();
  static void on_method_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                             const gchar* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);

  std::shared_ptr<SessionBus> bus_;
  std::shared_ptr<ApplicationLookup> lookup_;
  std::filesystem::path runtime_dir_;
  std::string script_name_;
  GMainContext* context_ = nullptr;
  guint registration_ = 0;
  bool started_ = false;
  bool failed_ = false;
  bool loaded_ = false;
  bool reported_ = false;
  std::optional<std::string> kwin_owner_;
  std::optional<WindowIdentity> front_;  // as last reported
};

}  // namespace kelvora::tracker::linux_desktop
