// The tray as the desktop's tray host meets it on a real private bus: the
// registration with a StatusNotifierWatcher (also one that comes late, goes,
// or refuses), the item's properties, its menu's two actions, bad calls.
#include "shell/linux/sni_tray.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "private_bus.hpp"
#include "shell/config.hpp"
#include "shell/linux/dbus_menu.hpp"

namespace kelvora::shell::linux_host {
namespace {

using testing::Answer;
using testing::call;
using testing::run_until;
using testing::StandInWatcher;
using testing::unique_name;
using testing::Variant;

constexpr const char* ICON = "/run/user/1000/kelvora/tray-icon-32.png";
// Two pixels, opaque red then half-transparent blue, as ARGB32.
constexpr unsigned char TWO_PIXELS[] = {255, 255, 0, 0, 128, 0, 0, 255};

class SniTrayTest : public ::testing::Test {
 protected:
  std::unique_ptr<Tray> make_tray(EmbeddedPixels pixels = {2, 1, TWO_PIXELS}) {
    TrayActions actions{[this] { runs_.push_back("open"); }, [this] { runs_.push_back("quit"); }};
    auto tray = make_sni_tray(tray_side_.get(), std::move(actions), {ICON, pixels});
    EXPECT_TRUE(tray) << tray.error().message;
    return tray ? std::move(*tray) : nullptr;
  }

  Answer ask_item(const char* interface, const char* method, GVariant* arguments) {
    return call(host_.get(), unique_name(tray_side_.get()), TRAY_ITEM_PATH, interface, method,
                arguments);
  }

  Variant item_property(const char* name) {
    Answer answer = ask_item("org.freedesktop.DBus.Properties", "Get",
                             g_variant_new("(ss)", STATUS_NOTIFIER_ITEM_INTERFACE, name));
    EXPECT_EQ(answer.error, "") << name << ": " << answer.message;
    if (!answer.body) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(answer.body.get(), "(v)", &value);
    return Variant(value);
  }

  // "<type> <value>", as in "o '/Menu'".
  std::string printed_property(const char* name) {
    Variant value = item_property(name);
    if (!value) return "(none)";
    g_autofree gchar* text = g_variant_print(value.get(), FALSE);
    return std::string(g_variant_get_type_string(value.get())) + " " + text;
  }

  // The menu's item ids by label, read through the item's Menu property.
  std::map<std::string, int> menu_ids() {
    Variant path = item_property("Menu");
    Answer layout =
        call(host_.get(), unique_name(tray_side_.get()), g_variant_get_string(path.get(), nullptr),
             DBUS_MENU_INTERFACE, "GetLayout",
             g_variant_new("(ii^as)", 0, -1, std::vector<const char*>{nullptr}.data()));
    EXPECT_EQ(layout.error, "") << layout.message;
    std::map<std::string, int> ids;
    if (!layout.body) return ids;
    g_autoptr(GVariant) tree = g_variant_get_child_value(layout.body.get(), 1);
    g_autoptr(GVariant) children = g_variant_get_child_value(tree, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      g_autoptr(GVariant) boxed = g_variant_get_child_value(children, i);
      g_autoptr(GVariant) child = g_variant_get_variant(boxed);
      gint32 id = 0;
      g_autoptr(GVariant) properties = nullptr;
      g_variant_get(child, "(i@a{sv}av)", &id, &properties, nullptr);
      const gchar* label = nullptr;
      if (g_variant_lookup(properties, "label", "&s", &label)) ids[label] = id;
    }
    return ids;
  }

  testing::PrivateBus bus_;
  testing::Connection tray_side_ = bus_.connect();
  testing::Connection host_ = bus_.connect();
  std::vector<std::string> runs_;
};

TEST_F(SniTrayTest, RegistersItsObjectPathWithTheWatcher) {
  StandInWatcher watcher(bus_);
  std::unique_ptr<Tray> tray = make_tray();
  ASSERT_TRUE(tray);
  ASSERT_TRUE(run_until([&] { return tray->host_present(); }));
  ASSERT_EQ(watcher.registrations().size(), 1u);
  EXPECT_EQ(watcher.registrations()[0].sender, unique_name(tray_side_.get()));
  EXPECT_EQ(watcher.registrations()[0].item, TRAY_ITEM_PATH);
}

TEST_F(SniTrayTest, ItemPropertiesAreWhatTheTrayShows) {
  std::unique_ptr<Tray> tray = make_tray();
  const std::vector<std::pair<const char*, std::string>> expected = {
      {"Category", "s 'ApplicationStatus'"},
      {"Id", "s 'kelvora'"},
      {"Title", "s 'Kelvora'"},
      {"Status", "s 'Active'"},
      {"IconName", std::string("s '") + ICON + "'"},
      {"IconThemePath", "s ''"},
      {"IconPixmap", "a(iiay) [(2, 1, [0xff, 0xff, 0x00, 0x00, 0x80, 0x00, 0x00, 0xff])]"},
      {"ToolTip", "(sa(iiay)ss) ('', [], 'Kelvora', '')"},
      {"ItemIsMenu", "b true"},
      {"Menu", std::string("o '") + TRAY_MENU_PATH + "'"},
      {"WindowId", "i 0"},
      {"AttentionIconName", "s ''"},
      {"OverlayIconPixmap", "a(iiay) []"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(printed_property(name), value) << name;

  Answer all = ask_item("org.freedesktop.DBus.Properties", "GetAll",
                        g_variant_new("(s)", STATUS_NOTIFIER_ITEM_INTERFACE));
  ASSERT_EQ(all.error, "") << all.message;
  g_autoptr(GVariant) properties = g_variant_get_child_value(all.body.get(), 0);
  EXPECT_EQ(g_variant_n_children(properties), 16u) << "every property the interface names";
}

TEST_F(SniTrayTest, EverySizeThereIsIsOffered) {
  // One pixel, opaque green, as the larger size.
  constexpr unsigned char ONE_PIXEL[] = {255, 0, 255, 0};
  auto tray = make_sni_tray(tray_side_.get(), {}, {ICON, {2, 1, TWO_PIXELS}, {1, 1, ONE_PIXEL}});
  ASSERT_TRUE(tray) << tray.error().message;
  EXPECT_EQ(printed_property("IconPixmap"),
            "a(iiay) [(2, 1, [0xff, 0xff, 0x00, 0x00, 0x80, 0x00, 0x00, 0xff]), "
            "(1, 1, [0xff, 0x00, 0xff, 0x00])]");
}

TEST_F(SniTrayTest, WithAThemeFolderTheIconGoesByName) {
  auto tray = make_sni_tray(tray_side_.get(), {}, {"", {2, 1, TWO_PIXELS}, {}, "/usr/share/icons"});
  ASSERT_TRUE(tray) << tray.error().message;
  EXPECT_EQ(printed_property("IconName"), std::string("s '") + TRAY_ICON_NAME + "'");
  EXPECT_EQ(printed_property("IconThemePath"), "s '/usr/share/icons'");
  EXPECT_EQ(printed_property("IconPixmap"),
            "a(iiay) [(2, 1, [0xff, 0xff, 0x00, 0x00, 0x80, 0x00, 0x00, 0xff])]")
      << "the pixels still offered";
}

TEST_F(SniTrayTest, PixelsThatDoNotFitTheirSizeAreLeftOut) {
  for (EmbeddedPixels pixels :
       {EmbeddedPixels{}, EmbeddedPixels{3, 1, TWO_PIXELS}, EmbeddedPixels{0, 0, TWO_PIXELS},
        EmbeddedPixels{-2, -1, TWO_PIXELS}}) {
    std::unique_ptr<Tray> tray = make_tray(pixels);
    EXPECT_EQ(printed_property("IconPixmap"), "a(iiay) []") << pixels.width << "x" << pixels.height;
  }
}

TEST_F(SniTrayTest, EachMenuItemRunsItsAction) {
  std::unique_ptr<Tray> tray = make_tray();
  const std::map<std::string, int> ids = menu_ids();
  ASSERT_EQ(ids.size(), 2u);
  Variant menu_path = item_property("Menu");
  for (const auto& [label, action] : std::vector<std::pair<std::string, std::string>>{
           {"Open Kelvora", "open"}, {"Quit", "quit"}}) {
    runs_.clear();
    Answer answer =
        call(host_.get(), unique_name(tray_side_.get()),
             g_variant_get_string(menu_path.get(), nullptr), DBUS_MENU_INTERFACE, "Event",
             g_variant_new("(isvu)", ids.at(label), "clicked", g_variant_new_int32(0), 0u));
    EXPECT_EQ(answer.error, "") << answer.message;
    EXPECT_TRUE(run_until([&] { return !runs_.empty(); })) << label;
    testing::run_pending();
    EXPECT_EQ(runs_, std::vector<std::string>{action}) << label;
  }
}

TEST_F(SniTrayTest, TheHostsActivationTokenIsTakenOnceByTheNextClick) {
  std::unique_ptr<Tray> tray = make_tray();
  EXPECT_EQ(tray->take_activation_token(), "") << "none given yet";
  for (const std::string& token : {std::string("kwin-12"), std::string("a-newer-one")}) {
    Answer answer = ask_item(STATUS_NOTIFIER_ITEM_INTERFACE, "ProvideXdgActivationToken",
                             g_variant_new("(s)", token.c_str()));
    EXPECT_EQ(answer.error, "") << answer.message;
  }
  EXPECT_EQ(tray->take_activation_token(), "a-newer-one") << "the latest";
  EXPECT_EQ(tray->take_activation_token(), "") << "used once";

  const std::string too_long(shell::config::MAX_ACTIVATION_TOKEN_BYTES + 1, 't');
  Answer long_one = ask_item(STATUS_NOTIFIER_ITEM_INTERFACE, "ProvideXdgActivationToken",
                             g_variant_new("(s)", too_long.c_str()));
  EXPECT_EQ(long_one.error, "") << long_one.message;
  EXPECT_EQ(tray->take_activation_token(), "") << "a token no desktop makes is dropped";
  Answer wrong = ask_item(STATUS_NOTIFIER_ITEM_INTERFACE, "ProvideXdgActivationToken",
                          g_variant_new("(i)", 4));
  EXPECT_EQ(wrong.error, "org.freedesktop.DBus.Error.InvalidArgs");
}

TEST_F(SniTrayTest, RegistersWithEveryWatcherThatAppears) {
  std::unique_ptr<Tray> tray = make_tray();
  testing::run_pending();
  EXPECT_FALSE(tray->host_present()) << "no watcher yet";

  auto first = std::make_unique<StandInWatcher>(bus_);
  ASSERT_TRUE(run_until([&] { return tray->host_present(); })) << "a watcher that came late";
  EXPECT_EQ(first->registrations().size(), 1u);

  first.reset();
  ASSERT_TRUE(run_until([&] { return !tray->host_present(); })) << "the watcher went away";

  StandInWatcher second(bus_);
  ASSERT_TRUE(run_until([&] { return tray->host_present(); })) << "a new watcher";
  ASSERT_EQ(second.registrations().size(), 1u);
  EXPECT_EQ(second.registrations()[0].item, TRAY_ITEM_PATH);
}

TEST_F(SniTrayTest, AWatcherThatRefusesTheItemLeavesItUnshown) {
  StandInWatcher watcher(bus_, /*accepts=*/false);
  std::unique_ptr<Tray> tray = make_tray();
  ASSERT_TRUE(run_until([&] { return !watcher.registrations().empty(); }));
  // The refusal's answer is in once the host has answered a call after it.
  EXPECT_EQ(printed_property("Status"), "s 'Active'");
  testing::run_pending();
  EXPECT_FALSE(tray->host_present());
}

TEST_F(SniTrayTest, IconEventsOtherThanTheMenuAreRefused) {
  std::unique_ptr<Tray> tray = make_tray();
  struct Case {
    const char* method;
    GVariant* arguments;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"Activate", g_variant_new("(ii)", 10, 10), "org.freedesktop.DBus.Error.NotSupported"},
      {"SecondaryActivate", g_variant_new("(ii)", 10, 10),
       "org.freedesktop.DBus.Error.NotSupported"},
      {"ContextMenu", g_variant_new("(ii)", 10, 10), "org.freedesktop.DBus.Error.NotSupported"},
      {"Scroll", g_variant_new("(is)", 3, "vertical"), ""},
      {"Activate", g_variant_new("(s)", "10,10"), "org.freedesktop.DBus.Error.InvalidArgs"},
      {"Scroll", g_variant_new("(ii)", 3, 1), "org.freedesktop.DBus.Error.InvalidArgs"},
      {"Quit", g_variant_new("()"), "org.freedesktop.DBus.Error.UnknownMethod"},
  };
  for (const Case& c : cases) {
    Answer answer = ask_item(STATUS_NOTIFIER_ITEM_INTERFACE, c.method, c.arguments);
    EXPECT_EQ(answer.error, c.error) << c.method << ": " << answer.message;
  }
  Answer unknown = ask_item("org.freedesktop.DBus.Properties", "Get",
                            g_variant_new("(ss)", STATUS_NOTIFIER_ITEM_INTERFACE, "Label"));
  EXPECT_NE(unknown.error, "");
  testing::run_pending();
  EXPECT_TRUE(runs_.empty()) << "nothing but the menu runs an action";
}

TEST_F(SniTrayTest, ATrayThatCannotBeExportedIsAnError) {
  std::unique_ptr<Tray> first = make_tray();
  auto second = make_sni_tray(tray_side_.get(), {}, {});
  ASSERT_FALSE(second);
  EXPECT_FALSE(second.error().message.empty());
}

TEST_F(SniTrayTest, WithoutABusTheTrayIsMadeAndNeverShown) {
  auto tray = make_sni_tray(nullptr, {}, {ICON, {}});
  ASSERT_TRUE(tray) << tray.error().message;
  testing::run_pending();
  EXPECT_FALSE((*tray)->host_present());
}

}  // namespace
}  // namespace kelvora::shell::linux_host
