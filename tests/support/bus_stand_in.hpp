#pragma once
// A service of the test's own on a private session bus (a real dbus-daemon
// through GTestDBus): its objects are served on a thread of their own, with
// a main context of its own, because the calls under test block the test's
// thread.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

namespace kelvora::testing {

// A test suite with a private session bus of its own.
class PrivateSessionBusTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test_bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(test_bus);
  }
  static void TearDownTestSuite() {
    g_test_dbus_down(test_bus);
    g_object_unref(test_bus);
  }

 private:
  static inline GTestDBus* test_bus = nullptr;
};

// One object the stand-in serves: the interface of its XML at `interface`,
// at `path`, answered by `vtable` with `data`.
struct ServedObject {
  const char* path;
  int interface;
  const GDBusInterfaceVTable* vtable;
  void* data;
};

class BusStandIn {
 public:
  // Serves `objects` from `xml` and, unless `name` is null, owns `name`;
  // back once they are served.
  BusStandIn(const char* xml, std::vector<ServedObject> objects, const char* name)
      : xml_(xml), objects_(std::move(objects)), name_(name) {
    std::promise<void> ready;
    std::future<void> served = ready.get_future();
    thread_ = std::thread([this, &ready] { serve(ready); });
    served.wait();
  }
  ~BusStandIn() {
    g_main_loop_quit(loop_);
    thread_.join();
  }
  BusStandIn(const BusStandIn&) = delete;
  BusStandIn& operator=(const BusStandIn&) = delete;

  // Its connection's own name on the bus.
  const std::string& unique_name() const { return unique_name_; }

 private:
  void serve(std::promise<void>& ready) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        g_getenv("DBUS_SESSION_BUS_ADDRESS"),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    unique_name_ = g_dbus_connection_get_unique_name(bus);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml_, nullptr);
    std::vector<guint> registrations;
    for (const ServedObject& object : objects_)
      registrations.push_back(
          g_dbus_connection_register_object(bus, object.path, node->interfaces[object.interface],
                                            object.vtable, object.data, nullptr, nullptr));
    g_dbus_node_info_unref(node);
    if (name_) {
      GVariant* owned = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", name_, 4u), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (owned) g_variant_unref(owned);
    }
    loop_ = g_main_loop_new(context, FALSE);
    ready.set_value();
    g_main_loop_run(loop_);
    for (const guint registration : registrations)
      g_dbus_connection_unregister_object(bus, registration);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  const char* xml_;
  std::vector<ServedObject> objects_;
  const char* name_;
  std::string unique_name_;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

}  // namespace kelvora::testing
