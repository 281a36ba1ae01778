// Turning the desktop's accessibility switch on, over a private bus (a real
// dbus-daemon through GTestDBus) where a stand-in serves org.a11y.Bus as the
// launcher does: its outcome is a Result, with the bus's own words on failure.
#include "tracker/linux/atspi/accessibility_switch.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>

namespace kelvora::tracker::linux_desktop {
namespace {

constexpr const char* STATUS_XML =
    "<node><interface name='org.a11y.Status'>"
    "<property name='IsEnabled' type='b' access='readwrite'/>"
    "</interface></node>";

// org.a11y.Bus on a thread of its own (the calls under test block the test's
// thread), with the switch as a property that takes writes or refuses them.
class StandInLauncher {
 public:
  explicit StandInLauncher(bool refuses) : refuses_(refuses) {
    std::promise<void> ready;
    std::future<void> served = ready.get_future();
    thread_ = std::thread([this, &ready] { serve(ready); });
    served.wait();
  }
  ~StandInLauncher() {
    g_main_loop_quit(loop_);
    thread_.join();
  }
  StandInLauncher(const StandInLauncher&) = delete;
  StandInLauncher& operator=(const StandInLauncher&) = delete;

  bool enabled() const { return enabled_; }

 private:
  void serve(std::promise<void>& ready) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        g_getenv("DBUS_SESSION_BUS_ADDRESS"),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(STATUS_XML, nullptr);
    static const GDBusInterfaceVTable vtable{nullptr, &get_property, &set_property, {}};
    const guint registration = g_dbus_connection_register_object(
        bus, "/org/a11y/bus", node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    GVariant* owned = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.a11y.Bus", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        -1, nullptr, nullptr);
    if (owned) g_variant_unref(owned);
    loop_ = g_main_loop_new(context, FALSE);
    ready.set_value();
    g_main_loop_run(loop_);
    g_dbus_connection_unregister_object(bus, registration);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  static GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar*, GError**, gpointer self) {
    return g_variant_new_boolean(static_cast<StandInLauncher*>(self)->enabled_);
  }
  static gboolean set_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar*, GVariant* value, GError** error, gpointer self) {
    auto* launcher = static_cast<StandInLauncher*>(self);
    if (launcher->refuses_) {
      g_set_error_literal(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED, "the switch is locked");
      return FALSE;
    }
    launcher->enabled_ = g_variant_get_boolean(value) != FALSE;
    return TRUE;
  }

  const bool refuses_;
  std::atomic<bool> enabled_{false};
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

class AccessibilitySwitch : public ::testing::Test {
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
GTestDBus* AccessibilitySwitch::test_bus = nullptr;

TEST_F(AccessibilitySwitch, TurnedOnWhereTheLauncherTakesIt) {
  StandInLauncher launcher(/*refuses=*/false);
  const common::Result<void> turned_on = turn_on_accessibility();
  EXPECT_TRUE(turned_on) << turned_on.error().message;
  EXPECT_TRUE(launcher.enabled());
  EXPECT_EQ(accessibility_enabled(), std::optional<bool>(true));
}

TEST_F(AccessibilitySwitch, AFailureCarriesTheBussWords) {
  {
    StandInLauncher launcher(/*refuses=*/true);
    const common::Result<void> refused = turn_on_accessibility();
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("the switch is locked"), std::string::npos)
        << refused.error().message;
    EXPECT_FALSE(launcher.enabled());
  }
  // Nobody serves the switch, and nothing can start a launcher on this bus.
  const common::Result<void> unserved = turn_on_accessibility();
  ASSERT_FALSE(unserved);
  EXPECT_NE(unserved.error().message.find("org.a11y.Bus"), std::string::npos)
      << unserved.error().message;
}

}  // namespace
}  // namespace kelvora::tracker::linux_desktop
