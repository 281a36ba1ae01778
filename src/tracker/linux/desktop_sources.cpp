#include "tracker/linux/desktop_sources.hpp"

#include <memory>

#include "tracker/linux/application_lookup.hpp"
#include "tracker/linux/atspi/atspi_address_source.hpp"
#include "tracker/linux/posix_clock.hpp"
#include "tracker/linux/x11/x11_sources.hpp"

namespace kelvora::tracker::linux_desktop {

std::optional<SamplerSources> make_desktop_sources() {
  return make_desktop_sources_for(settings_from_environment());
}

SamplerSources make_desktop_sources_for(const DesktopSettings& settings) {
  auto lookup =
      std::make_shared<ApplicationLookup>(settings.application_dirs, settings.messages_locale);
  auto display = std::make_shared<X11Display>(settings.x11_display);
  return SamplerSources{std::make_shared<X11FrontWindow>(display, lookup),
                        std::make_shared<X11Idle>(display), std::make_shared<AtspiAddressSource>(),
                        std::make_shared<PosixClock>()};
}

std::optional<std::string> desktop_problem(const DesktopSettings& settings) {
  return x11_display_problem(settings.x11_display);
}

}  // namespace kelvora::tracker::linux_desktop
