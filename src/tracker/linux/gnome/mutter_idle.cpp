#include "tracker/linux/gnome/mutter_idle.hpp"

#include <utility>

namespace kelvora::tracker::linux_desktop {

MutterIdle::MutterIdle(std::shared_ptr<SessionBus> bus) : bus_(std::move(bus)) {}

double MutterIdle::idle_seconds() {
  const VariantPtr reply =
      bus_->call(MUTTER_IDLE_SERVICE, "/org/gnome/Mutter/IdleMonitor/Core",
                 "org.gnome.Mutter.IdleMonitor", "GetIdletime", nullptr, G_VARIANT_TYPE("(t)"));
  if (!reply) return 0.0;
  guint64 millis = 0;
  g_variant_get(reply.get(), "(t)", &millis);
  return static_cast<double>(millis) / 1000.0;
}

}  // namespace kelvora::tracker::linux_desktop
