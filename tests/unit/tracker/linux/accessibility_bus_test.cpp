// The accessibility bus connection against an application of the test's own
// on a private bus (a real dbus-daemon through GTestDBus), which also serves
// org.a11y.Bus with that bus's address: an application that claims a
// boundless number of children costs a bounded read.
#include "tracker/linux/atspi/accessibility_bus.hpp"

#include <atspi/atspi-constants.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "support/bus_stand_in.hpp"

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

// An application whose object at /app lists `count` children in
// GetChildren, each not made yet or each a real one, and which counts the
// GetChildAtIndex calls; it also serves org.a11y.Bus, with its own bus as
// the accessibility bus.
class BoundlessApplication {
 public:
  BoundlessApplication(int count, bool made_on_request)
      : count_(count), made_on_request_(made_on_request) {}

  AccessibleRef root() const { return {service_.unique_name(), "/app"}; }
  int asked_by_index() const { return asked_by_index_; }

 private:
  static void method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* method, GVariant* arguments,
                          GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<BoundlessApplication*>(data);
    const std::string called = method;
    const std::string& name = self->service_.unique_name();
    if (called == "GetAddress") {
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(s)", g_getenv("DBUS_SESSION_BUS_ADDRESS")));
    } else if (called == "GetChildren") {
      GVariantBuilder children;
      g_variant_builder_init(&children, G_VARIANT_TYPE("a(so)"));
      for (int i = 0; i < self->count_; ++i) {
        const std::string path = "/child/" + std::to_string(i);
        g_variant_builder_add(&children, "(so)", name.c_str(),
                              self->made_on_request_ ? ATSPI_DBUS_PATH_NULL : path.c_str());
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(so))", &children));
    } else {
      gint32 index = 0;
      g_variant_get(arguments, "(i)", &index);
      ++self->asked_by_index_;
      const std::string path = "/child/" + std::to_string(index);
      g_dbus_method_invocation_return_value(invocation,
                                            g_variant_new("((so))", name.c_str(), path.c_str()));
    }
  }
  static inline const GDBusInterfaceVTable VTABLE{&method_call, nullptr, nullptr, {}};

  const int count_;
  const bool made_on_request_;
  std::atomic<int> asked_by_index_{0};
  // Last: it serves from its start on, with the members above.
  testing::BusStandIn service_{APPLICATION_XML,
                               {{"/org/a11y/bus", 0, &VTABLE, this}, {"/app", 1, &VTABLE, this}},
                               "org.a11y.Bus"};
};

class AccessibilityBusTest : public testing::PrivateSessionBusTest {};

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
