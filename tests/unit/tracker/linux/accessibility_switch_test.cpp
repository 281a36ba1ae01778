// Turning the desktop's accessibility switch on, over a private bus (a real
// dbus-daemon through GTestDBus) where a stand-in serves org.a11y.Bus as the
// launcher does: its outcome is a Result, with the bus's own words on failure.
#include "tracker/linux/atspi/accessibility_switch.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "support/bus_stand_in.hpp"

namespace kelvora::tracker::linux_desktop {
namespace {

constexpr const char* STATUS_XML =
    "<node><interface name='org.a11y.Status'>"
    "<property name='IsEnabled' type='b' access='readwrite'/>"
    "</interface></node>";

// org.a11y.Bus, with the switch as a property that takes writes or refuses
// them.
class StandInLauncher {
 public:
  explicit StandInLauncher(bool refuses) : refuses_(refuses) {}

  bool enabled() const { return enabled_; }

 private:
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
  static inline const GDBusInterfaceVTable VTABLE{nullptr, &get_property, &set_property, {}};

  const bool refuses_;
  std::atomic<bool> enabled_{false};
  // Last: it serves from its start on, with the members above.
  testing::BusStandIn service_{STATUS_XML, {{"/org/a11y/bus", 0, &VTABLE, this}}, "org.a11y.Bus"};
};

class AccessibilitySwitch : public testing::PrivateSessionBusTest {};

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
