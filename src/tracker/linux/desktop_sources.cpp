#include "tracker/linux/desktop_sources.hpp"

#include <memory>
#include <utility>

#include "common/diag.hpp"
#include "tracker/linux/application_lookup.hpp"
#include "tracker/linux/atspi/atspi_address_source.hpp"
#include "tracker/linux/gnome/gnome_front_window.hpp"
#include "tracker/linux/gnome/mutter_idle.hpp"
#include "tracker/linux/kwin/kwin_front_window.hpp"
#include "tracker/linux/posix_clock.hpp"
#include "tracker/linux/say_once.hpp"
#include "tracker/linux/session_bus.hpp"
#include "tracker/linux/wayland/wayland_sources.hpp"
#include "tracker/linux/x11/x11_sources.hpp"

namespace kelvora::tracker::linux_desktop {
namespace {

constexpr std::string_view TEXT_NO_FRONT_WINDOW =
    "This desktop does not tell Kelvora which app is in front, so none is recorded.";

// Nothing in front, ever: samples say no app, and the linked screen says why.
class NoFrontWindow final : public FrontWindowSource {
 public:
  std::optional<ForegroundApp> frontmost_app() override { return std::nullopt; }
  std::optional<std::string> missing() override { return std::string(TEXT_NO_FRONT_WINDOW); }
};

class NoIdle final : public IdleSource {
 public:
  double idle_seconds() override { return 0.0; }
};

// What the probe found on the desktop.
struct Probe {
  const DesktopSettings& settings;
  std::unique_ptr<WaylandConnection> wayland;
  bool offers_toplevels = false;
  const char* idle_protocol = nullptr;
  std::shared_ptr<SessionBus> bus;
  std::shared_ptr<WaylandLink> link;

  explicit Probe(const DesktopSettings& s) : settings(s) {
    wayland = WaylandConnection::open(settings.wayland_display);
    if (wayland) {
      offers_toplevels = wayland->offers("zwlr_foreign_toplevel_manager_v1");
      idle_protocol = IdleNotification::protocol_offered(*wayland);
    }
    bus = SessionBus::open(settings.session_bus_address);
  }

  bool on_bus(const char* name) const { return bus && bus->owner(name); }

  // One Wayland link for every Wayland source, made on first need.
  std::shared_ptr<WaylandLink> wayland_link() {
    if (!link) link = std::make_shared<WaylandLink>(settings.wayland_display, std::move(wayland));
    return link;
  }
};

// Why a Wayland desktop names no front window: the compositor has no wlroots
// window list, and KWin and GNOME Shell are asked on the session bus, which
// is missing or does not hold them (a bus of the program's own never does).
std::string no_desktop_shell(const Probe& probe) {
  const std::string no_list = "the Wayland compositor offers no wlroots window list, and ";
  if (!probe.bus)
    return no_list + "there is no session bus to ask KWin or GNOME Shell on (" +
           (probe.settings.session_bus_address.empty()
                ? std::string("none is set")
                : "cannot reach " + probe.settings.session_bus_address) +
           ")";
  return no_list + "neither KWin nor GNOME Shell is on the session bus " +
         probe.settings.session_bus_address +
         " (on a bus of its own, set KELVORA_DESKTOP_BUS_ADDRESS to the desktop's)";
}

std::shared_ptr<FrontWindowSource> pick_front_window(
    Probe& probe, const std::shared_ptr<ApplicationLookup>& lookup,
    const std::shared_ptr<X11Display>& x11, std::string& name) {
  if (probe.wayland) {
    if (probe.offers_toplevels) {
      name = "wlroots";
      return std::make_shared<WlrFrontWindow>(probe.wayland_link(), lookup);
    }
    if (probe.on_bus(KWIN_SERVICE)) {
      name = "kwin";
      return std::make_shared<KWinFrontWindow>(probe.bus, lookup, probe.settings.runtime_dir);
    }
    if (probe.on_bus(GNOME_SHELL_SERVICE)) {
      name = "gnome";
      return make_gnome_front_window(probe.bus, lookup, probe.settings.data_home);
    }
    name = "none";
    say_once(no_desktop_shell(probe) + ": samples will name no app");
    return std::make_shared<NoFrontWindow>();
  }
  if (!probe.settings.x11_display.empty()) {
    name = "x11";
    return std::make_shared<X11FrontWindow>(x11, lookup);
  }
  name = "none";
  say_once("neither WAYLAND_DISPLAY nor DISPLAY names a desktop: samples will name no app");
  return std::make_shared<NoFrontWindow>();
}

std::shared_ptr<IdleSource> pick_idle(Probe& probe, const std::shared_ptr<X11Display>& x11,
                                      std::string& name) {
  if (probe.idle_protocol) {
    name = probe.idle_protocol;
    return std::make_shared<WaylandIdle>(probe.wayland_link());
  }
  if (probe.wayland && probe.on_bus(MUTTER_IDLE_SERVICE)) {
    name = "mutter";
    return std::make_shared<MutterIdle>(probe.bus);
  }
  if (!probe.settings.x11_display.empty()) {
    name = "x11";
    return std::make_shared<X11Idle>(x11);
  }
  name = "none";
  say_once("no idle time on this desktop: samples will count the user as active");
  return std::make_shared<NoIdle>();
}

}  // namespace

std::optional<SamplerSources> make_desktop_sources() {
  return make_desktop_sources_for(settings_from_environment());
}

SamplerSources make_desktop_sources_for(const DesktopSettings& settings, DesktopChoice* choice) {
  Probe probe(settings);
  auto lookup =
      std::make_shared<ApplicationLookup>(settings.application_dirs, settings.messages_locale);
  auto x11 = std::make_shared<X11Display>(settings.x11_display);
  DesktopChoice picked;
  SamplerSources sources{pick_front_window(probe, lookup, x11, picked.front_window),
                         pick_idle(probe, x11, picked.idle), std::make_shared<AtspiAddressSource>(),
                         std::make_shared<PosixClock>()};
  if (choice) *choice = picked;
  common::trace(common::DiagCategory::sampler, [&] {
    return "the app in front from " + picked.front_window + ", the idle time from " + picked.idle;
  });
  return sources;
}

common::Result<void> check_desktop(const DesktopSettings& settings) {
  if (WaylandConnection::open(settings.wayland_display)) return {};
  if (!settings.wayland_display.empty() && settings.x11_display.empty())
    return common::failure("no Wayland compositor answers at \"" + settings.wayland_display + "\"");
  if (settings.wayland_display.empty() && settings.x11_display.empty())
    return common::failure("neither WAYLAND_DISPLAY nor DISPLAY is set; sampling needs a desktop");
  return check_x11_display(settings.x11_display);
}

}  // namespace kelvora::tracker::linux_desktop
