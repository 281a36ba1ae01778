// The accessibility bus connection against an application of the test's own
// on a private bus (a real dbus-daemon through GTestDBus), which also serves
// org.a11y.Bus with that bus's address: an application that claims a
// boundless number of children costs a bounded read.
#include "tracker/linux/atspi/accessibility_bus.hpp"

#include <atspi/atspi-constants.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>

namespace kelvora::tracker::linux_desktop {
namespace {

constexpr const char* APPLICATION_XML =
    "<node>"
    "<interface name='org.a11y.Bus'><method name='GetAddress'>"
    "<arg type='s' direction='out'/></method></interface>"
    "<interface name='org.a11y.atspi.Accessible'>"
    "<method name='GetChildren'><arg type='a(so)' direction='out'/></method>"
    "<method name='GetChildAtIndex'><arg type='i' direction='in'/>"
    "<arg type='(so)' direction='out'/></method>"
    "</interface></node>";

// On a thread of its own (the calls under test block the test's thread): an
// object at /app whose GetChildren lists `count` children, each not made
// yet or each a real one, and which counts the GetChildAtIndex calls.
class BoundlessApplication {
 public:
  BoundlessApplication(int count, bool made_on_request)
      : count_(count), made_on_request_(made_on_request) {
    std::promise<void> ready;
    std::future<void> served = ready.get_future();
    thread_ = std::thread([this, &ready] { serve(ready); });
    served.wait();
  }
  ~BoundlessApplication() {
    g_main_loop_quit(loop_);
    thread_.join();
  }
  BoundlessApplication(const BoundlessApplication&) = delete;
  BoundlessApplication& operator=(const BoundlessApplication&) = delete;

  AccessibleRef root() const { return {name_, "/app"}; }
  int asked_by_index() const { return asked_by_index_; }

 private:
  void serve(std::promise<void>& ready) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        g_getenv("DBUS_SESSION_BUS_ADDRESS"),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    name_ = g_dbus_connection_get_unique_name(bus);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(APPLICATION_XML, nullptr);
    static const GDBusInterfaceVTable vtable{&method_call, nullptr, nullptr, {}};
    const guint launcher = g_dbus_connection_register_object(
        bus, "/org/a11y/bus", node->interfaces[0], &vtable, this, nullptr, nullptr);
    const guint application = g_dbus_connection_register_object(bus, "/app", node->interfaces[1],
                                                                &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    GVariant* owned = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.a11y.Bus", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        -1, nullptr, nullptr);
    if (owned) g_variant_unref(owned);
    loop_ = g_main_loop_new(context, FALSE);
    ready.set_value();
    g_main_loop_run(loop_);
    g_dbus_connection_unregister_object(bus, launcher);
    g_dbus_connection_unregister_object(bus, application);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  static void method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* method, GVariant* arguments,
                          GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<BoundlessApplication*>(data);
    const std::string called = method;
    if (called == "GetAddress") {
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(s)", g_getenv("DBUS_SESSION_BUS_ADDRESS")));
    } else if (called == "GetChildren") {
      GVariantBuilder children;
      g_variant_builder_init(&children, G_VARIANT_TYPE("a(so)"));
      for (int i = 0; i < self->count_; ++i) {
        const std::string path = "/child/" + std::to_string(i);
        g_variant_builder_add(&children, "(so)", self->name_.c_str(),
                              self->made_on_request_ ? ATSPI_DBUS_PATH_NULL : path.c_str());
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(so))", &children));
    } else {
      gint32 index = 0;
      g_variant_get(arguments, "(i)", &index);
      ++self->asked_by_index_;
      const std::string path = "/child/" + std::to_string(index);
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("((so))", self->name_.c_str(), path.c_str()));
    }
  }

  const int count_;
  const bool made_on_request_;
  std::string name_;
  std::atomic<int> asked_by_index_{0};
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

class AccessibilityBusTest : public ::testing::Test {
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
  static GTestDBus* test_bus;
};
GTestDBus* AccessibilityBusTest::test_bus = nullptr;

TEST_F(AccessibilityBusTest, BoundlessChildrenCostABoundedRead) {
  const struct {
    int count;
    bool made_on_request;
    std::size_t read;
    int asked_by_index;
  } cases[] = {
      {5, false, 5, 0},
      {5, true, 5, 5},
      {20'000, false, MAX_CHILDREN_READ, 0},
      {20'000, true, MAX_CHILDREN_MADE_ON_REQUEST, static_cast<int>(MAX_CHILDREN_MADE_ON_REQUEST)},
  };
  for (const auto& c : cases) {
    BoundlessApplication application(c.count, c.made_on_request);
    const auto bus = AccessibilityBus::connect();
    ASSERT_TRUE(bus);
    const std::vector<AccessibleRef> children = bus->children(application.root());
    EXPECT_EQ(children.size(), c.read) << c.count << " " << c.made_on_request;
    EXPECT_EQ(application.asked_by_index(), c.asked_by_index)
        << c.count << " " << c.made_on_request;
    if (!children.empty()) {
      EXPECT_EQ(children.front().path, "/child/0");
    }
  }
}

}  // namespace
}  // namespace kelvora::tracker::linux_desktop
