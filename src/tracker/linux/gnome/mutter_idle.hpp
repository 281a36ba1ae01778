#pragma once
// Idle seconds on GNOME (Mutter 43 has no Wayland idle protocol): Mutter's
// own IdleMonitor, asked every tick.
#include <memory>

#include "tracker/linux/session_bus.hpp"
#include "tracker/sampler_sources.hpp"

namespace kelvora::tracker::linux_desktop {

inline constexpr const char* MUTTER_IDLE_SERVICE = "org.gnome.Mutter.IdleMonitor";

class MutterIdle final : public IdleSource {
 public:
  explicit MutterIdle(std::shared_ptr<SessionBus> bus);
  double idle_seconds() override;

 private:
  std::shared_ptr<SessionBus> bus_;
};

}  // namespace kelvora::tracker::linux_desktop
