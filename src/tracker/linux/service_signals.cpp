#include "tracker/linux/service_signals.hpp"

#include <utility>

namespace kelvora::tracker::linux_desktop {

ServiceSignals::ServiceSignals(std::shared_ptr<SessionBus> bus, const SignalOf& signal,
                               GDBusSignalCallback on_signal, GDBusSignalCallback on_owner_changed,
                               gpointer data)
    : bus_(std::move(bus)), context_(g_main_context_new()) {
  // GDBus delivers a subscription's signals on the thread-default context
  // at the time it is made.
  g_main_context_push_thread_default(context_);
  // Subscribed by the service's well-known name: GDBus follows its owner.
  signal_subscription_ = g_dbus_connection_signal_subscribe(
      bus_->connection(), signal.service, signal.interface, signal.member, signal.path, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_signal, data, nullptr);
  owner_subscription_ = bus_->follow_owner(signal.service, on_owner_changed, data);
  g_main_context_pop_thread_default(context_);
}

ServiceSignals::~ServiceSignals() {
  for (guint subscription : {signal_subscription_, owner_subscription_})
    if (subscription) g_dbus_connection_signal_unsubscribe(bus_->connection(), subscription);
  // Drops the subscriptions' pending callbacks with the context.
  dispatch();
  g_main_context_unref(context_);
}

void ServiceSignals::dispatch() {
  while (g_main_context_iteration(context_, FALSE)) {
  }
}

}  // namespace kelvora::tracker::linux_desktop
