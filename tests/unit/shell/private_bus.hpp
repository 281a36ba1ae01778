#pragma once
// A private D-Bus message bus for one test (a real dbus-daemon through
// GTestDBus), the calls a tray host makes on it, answered while this thread's
// main context runs, and a stand-in for the desktop's StatusNotifierWatcher.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/gobject_handle.hpp"

namespace kelvora::shell::testing {

using Connection = common::GObjectPtr<GDBusConnection>;

using Variant = common::VariantPtr;

// Runs this thread's main context until `done` holds or 10 s have passed.
inline bool run_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Wakes the loop now and then, so the deadline is seen without an event.
  const unsigned tick = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return done();
}

// Lets whatever is queued on this thread's main context run.
inline void run_pending() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

class PrivateBus {
 public:
  PrivateBus() : bus_(g_test_dbus_new(G_TEST_DBUS_NONE)) { g_test_dbus_up(bus_.get()); }
  ~PrivateBus() { g_test_dbus_down(bus_.get()); }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // A new connection of its own, as another program on the bus has.
  Connection connect() const {
    g_autoptr(GError) error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(bus_.get()),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    EXPECT_NE(connection, nullptr) << (error ? error->message : "");
    if (connection != nullptr) g_dbus_connection_set_exit_on_close(connection, FALSE);
    return Connection(connection);
  }

 private:
  common::GObjectPtr<GTestDBus> bus_;
};

// The answer to one call: its body, or the D-Bus name of its error.
struct Answer {
  Variant body;
  std::string error;  // e.g. "org.freedesktop.DBus.Error.InvalidArgs"; empty on success
  std::string message;
};

// Calls `method` from `from`, running the main context until the answer is in.
inline Answer call(GDBusConnection* from, const std::string& destination, const std::string& path,
                   const std::string& interface, const std::string& method, GVariant* arguments) {
  struct Pending {
    bool done = false;
    Answer answer;
  } pending;
  g_dbus_connection_call(
      from, destination.c_str(), path.c_str(), interface.c_str(), method.c_str(), arguments,
      nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto& pending = *static_cast<Pending*>(data);
        g_autoptr(GError) error = nullptr;
        pending.answer.body.reset(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
        if (error) {
          g_autofree gchar* name = g_dbus_error_get_remote_error(error);
          pending.answer.error = name ? name : "(local) " + std::string(error->message);
          pending.answer.message = error->message;
        }
        pending.done = true;
      },
      &pending);
  run_until([&] { return pending.done; });
  return std::move(pending.answer);
}

inline std::string unique_name(GDBusConnection* connection) {
  return g_dbus_connection_get_unique_name(connection);
}

// Owns org.kde.StatusNotifierWatcher on its own connection while it lives,
// takes (or refuses) item registrations and keeps them.
class StandInWatcher {
 public:
  struct Registration {
    std::string sender;
    std::string item;  // an object path, or a bus name
  };

  explicit StandInWatcher(const PrivateBus& bus, bool accepts = true)
      : connection_(bus.connect()), accepts_(accepts) {
    g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(XML, nullptr);
    object_ =
        g_dbus_connection_register_object(connection_.get(), "/StatusNotifierWatcher",
                                          node->interfaces[0], &VTABLE, this, nullptr, nullptr);
    name_ = g_bus_own_name_on_connection(
        connection_.get(), "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer self) {
          static_cast<StandInWatcher*>(self)->owned_ = true;
        },
        nullptr, this, nullptr);
    EXPECT_TRUE(run_until([this] { return owned_; })) << "the watcher's name was not granted";
  }

  ~StandInWatcher() {
    g_bus_unown_name(name_);
    g_dbus_connection_unregister_object(connection_.get(), object_);
    // The name is released once the bus has the request.
    g_dbus_connection_flush_sync(connection_.get(), nullptr, nullptr);
  }

  const std::vector<Registration>& registrations() const { return registrations_; }

 private:
  static constexpr const char* XML = R"xml(<node>
    <interface name="org.kde.StatusNotifierWatcher">
      <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    </interface>
  </node>)xml";

  static void method(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                     const gchar*, GVariant* parameters, GDBusMethodInvocation* call,
                     gpointer self) {
    auto& watcher = *static_cast<StandInWatcher*>(self);
    const gchar* item = nullptr;
    g_variant_get(parameters, "(&s)", &item);
    watcher.registrations_.push_back({sender, item});
    if (watcher.accepts_) {
      g_dbus_method_invocation_return_value(call, nullptr);
    } else {
      g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.AccessDenied",
                                                 "no more tray icons");
    }
  }

  static constexpr GDBusInterfaceVTable VTABLE{&method, nullptr, nullptr, {}};

  Connection connection_;
  bool accepts_;
  bool owned_ = false;
  unsigned object_ = 0;
  unsigned name_ = 0;
  std::vector<Registration> registrations_;
};

}  // namespace kelvora::shell::testing
