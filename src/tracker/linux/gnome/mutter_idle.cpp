#include "tracker/linux/gnome/mutter_idle.hpp"

#include <algorithm>
#include <utility>

#include "common/timings.hpp"
namespace kelvora::tracker::linux_desktop {
namespace {

constexpr const char* MONITOR_PATH = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* MONITOR_INTERFACE = "org.gnome.Mutter.IdleMonitor";
using common::MUTTER_IDLE_WATCH;

std::optional<guint64> idle_millis(SessionBus& bus) {
  const common::VariantPtr reply = bus.call(MUTTER_IDLE_SERVICE, MONITOR_PATH, MONITOR_INTERFACE,
                                            "GetIdletime", nullptr, G_VARIANT_TYPE("(t)"));
  if (!reply) return std::nullopt;
  guint64 millis = 0;
  g_variant_get(reply.get(), "(t)", &millis);
  return millis;
}

// A watch's id; 0 when Mutter did not add it.
guint32 add_watch(SessionBus& bus, const char* method, GVariant* parameters) {
  const common::VariantPtr reply = bus.call(MUTTER_IDLE_SERVICE, MONITOR_PATH, MONITOR_INTERFACE,
                                            method, parameters, G_VARIANT_TYPE("(u)"));
  guint32 id = 0;
  if (reply) g_variant_get(reply.get(), "(u)", &id);
  return id;
}

}  // namespace

MutterIdle::MutterIdle(std::shared_ptr<SessionBus> bus) : bus_(std::move(bus)) {}

MutterIdle::~MutterIdle() {
  for (guint32 watch : {idle_watch_, active_watch_})
    if (watch)
      bus_->call(MUTTER_IDLE_SERVICE, MONITOR_PATH, MONITOR_INTERFACE, "RemoveWatch",
                 g_variant_new("(u)", watch), nullptr);
}

void MutterIdle::on_owner_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                  const gchar*, GVariant*, gpointer data) {
  auto* self = static_cast<MutterIdle*>(data);
  self->started_ = false;
  self->idle_watch_ = 0;
  self->active_watch_ = 0;
}

bool MutterIdle::start() {
  const std::optional<guint64> idle = idle_millis(*bus_);
  if (!idle) return false;
  last_input_ = Clock::now() - std::chrono::milliseconds(*idle);
  idle_watch_ = add_watch(*bus_, "AddIdleWatch",
                          g_variant_new("(t)", static_cast<guint64>(MUTTER_IDLE_WATCH.count())));
  if (!idle_watch_) return false;
  if (std::chrono::milliseconds(*idle) >= MUTTER_IDLE_WATCH) watch_for_input();
  return true;
}

void MutterIdle::watch_for_input() {
  active_watch_ = add_watch(*bus_, "AddUserActiveWatch", nullptr);
}

void MutterIdle::on_watch_fired(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar*, GVariant* parameters, gpointer data) {
  auto* self = static_cast<MutterIdle*>(data);
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(u)"))) return;
  guint32 id = 0;
  g_variant_get(parameters, "(u)", &id);
  if (id == 0) return;
  if (id == self->idle_watch_) {
    // While idle already (at the start), Mutter fires a new watch at once:
    // the idle time read then stays. Else the idle time has just crossed
    // the watch's interval.
    if (self->active_watch_) return;
    self->last_input_ = Clock::now() - MUTTER_IDLE_WATCH;
    self->watch_for_input();
  } else if (id == self->active_watch_) {
    // A user-active watch fires once and is gone.
    self->active_watch_ = 0;
    self->last_input_ = Clock::now();
  }
}

double MutterIdle::idle_seconds() {
  // Watches end with the shell that holds them: a new one gets new watches.
  if (!signals_)
    signals_ = std::make_unique<ServiceSignals>(
        bus_, SignalOf{MUTTER_IDLE_SERVICE, MONITOR_INTERFACE, "WatchFired", MONITOR_PATH},
        &MutterIdle::on_watch_fired, &MutterIdle::on_owner_changed, this);
  signals_->dispatch();
  if (!started_) {
    started_ = true;
    following_ = start();
  }
  if (!following_) {
    // Watches could not be had: asked each tick instead.
    const std::optional<guint64> idle = idle_millis(*bus_);
    return idle ? static_cast<double>(*idle) / 1000.0 : 0.0;
  }
  if (!active_watch_) return 0.0;  // active: under a second since the last input
  const std::chrono::duration<double> idle = Clock::now() - last_input_;
  return std::max(0.0, idle.count());
}

}  // namespace kelvora::tracker::linux_desktop
