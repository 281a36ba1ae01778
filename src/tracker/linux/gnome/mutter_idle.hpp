#pragma once
// Idle seconds on GNOME (Mutter 43 has no Wayland idle protocol): Mutter's
// own IdleMonitor, by its watches rather than a call each tick. Asked once
// at the start (GetIdletime); then an idle watch fires when the user has
// left the computer alone for a second and a user-active watch at the next
// input, both as WatchFired signals to this connection alone, served from
// a main context of the sampler thread's own between ticks (and new watches
// from a new shell). While the user
// is active the idle time reads 0 (it is under a second); while idle, the
// time since the last input. A tick without input costs no call.
#include <chrono>
#include <memory>

#include "tracker/linux/service_signals.hpp"
#include "tracker/linux/session_bus.hpp"
#include "tracker/sampler_sources.hpp"

namespace kelvora::tracker::linux_desktop {

inline constexpr const char* MUTTER_IDLE_SERVICE = "org.gnome.Mutter.IdleMonitor";

class MutterIdle final : public IdleSource {
 public:
  explicit MutterIdle(std::shared_ptr<SessionBus> bus);
  ~MutterIdle() override;
  MutterIdle(const MutterIdle&) = delete;
  MutterIdle& operator=(const MutterIdle&) = delete;

  double idle_seconds() override;

 private:
  using Clock = std::chrono::steady_clock;
  bool start();
  void watch_for_input();
  static void on_owner_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar*, GVariant*, gpointer self);
  static void on_watch_fired(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar*, GVariant* parameters, gpointer self);

  std::shared_ptr<SessionBus> bus_;
  bool started_ = false;
  bool following_ = false;  // both watches are in place
  guint32 idle_watch_ = 0;
  guint32 active_watch_ = 0;  // 0 while the user is active
  Clock::time_point last_input_{};
  // Last, so that it ends first: no callback outlives the fields it sets.
  std::unique_ptr<ServiceSignals> signals_;  // WatchFired and a new owner, from the first tick on
};

}  // namespace kelvora::tracker::linux_desktop
