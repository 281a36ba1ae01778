#pragma once
// One signal of a desktop service and the changes of that service's owner,
// delivered on a main context of their own: the callbacks run only inside
// `dispatch`, on the thread that calls it (the sampler's, once a tick),
// never on GDBus's thread. Unsubscribed, with what is still pending
// dropped, when it ends.
#include <gio/gio.h>

#include <memory>

#include "tracker/linux/session_bus.hpp"

namespace kelvora::tracker::linux_desktop {

struct SignalOf {
  const char* service;
  const char* interface;
  const char* member;
  const char* path;
};

class ServiceSignals {
 public:
  ServiceSignals(std::shared_ptr<SessionBus> bus, const SignalOf& signal,
                 GDBusSignalCallback on_signal, GDBusSignalCallback on_owner_changed,
                 gpointer data);
  ~ServiceSignals();
  ServiceSignals(const ServiceSignals&) = delete;
  ServiceSignals& operator=(const ServiceSignals&) = delete;

  // Runs the callbacks of everything that has arrived; never waits.
  void dispatch();

 private:
  std::shared_ptr<SessionBus> bus_;
  GMainContext* context_;
  guint signal_subscription_ = 0;
  guint owner_subscription_ = 0;
};

}  // namespace kelvora::tracker::linux_desktop
