// The tray menu as a host sees it over com.canonical.dbusmenu on a real
// private bus: its layout, its properties, clicks, and bad calls.
#include "shell/linux/dbus_menu.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "private_bus.hpp"

namespace kelvora::shell::linux_host {
namespace {

using testing::Answer;
using testing::call;
using testing::unique_name;

constexpr const char* MENU_PATH = "/Menu";
constexpr const char* INVALID_ARGS = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr const char* LIMITS_EXCEEDED = "org.freedesktop.DBus.Error.LimitsExceeded";

GVariant* ids_array(const std::vector<gint32>& ids) {
  return g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, ids.data(), ids.size(), sizeof(gint32));
}

GVariant* names_array(gsize count) {
  GVariantBuilder names;
  g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
  for (gsize i = 0; i < count; ++i) g_variant_builder_add(&names, "s", "label");
  return g_variant_builder_end(&names);
}

GVariant* clicks_array(gint32 id, gsize count) {
  GVariantBuilder events;
  g_variant_builder_init(&events, G_VARIANT_TYPE("a(isvu)"));
  for (gsize i = 0; i < count; ++i) {
    g_variant_builder_add(&events, "(isvu)", id, "clicked", g_variant_new_int32(0), 0u);
  }
  return g_variant_builder_end(&events);
}

// The threads of this process, as the kernel counts them.
int thread_count() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

// One entry of a layout, as a host reads it.
struct LayoutItem {
  int id = -1;
  std::map<std::string, std::string> properties;  // each value printed as GVariant text
  std::vector<LayoutItem> children;
};

LayoutItem read_layout(GVariant* layout) {
  LayoutItem item;
  g_autoptr(GVariant) properties = nullptr;
  g_autoptr(GVariantIter) children = nullptr;
  g_variant_get(layout, "(i@a{sv}av)", &item.id, &properties, &children);
  GVariantIter iter;
  g_variant_iter_init(&iter, properties);
  const gchar* name = nullptr;
  GVariant* value = nullptr;
  while (g_variant_iter_next(&iter, "{&sv}", &name, &value)) {
    g_autofree gchar* printed = g_variant_print(value, FALSE);
    item.properties[name] = printed;
    g_variant_unref(value);
  }
  GVariant* child = nullptr;
  while (g_variant_iter_next(children, "v", &child)) {
    item.children.push_back(read_layout(child));
    g_variant_unref(child);
  }
  return item;
}

class DbusMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto exported = DbusMenu::export_menu(menu_side_.get(), MENU_PATH,
                                          {{"Open Kelvora", [this] { clicks_.push_back("open"); }},
                                           {"Quit", [this] { clicks_.push_back("quit"); }}});
    ASSERT_TRUE(exported) << exported.error().message;
    menu_ = std::move(*exported);
  }

  Answer ask(const char* method, GVariant* arguments) {
    return call(host_.get(), unique_name(menu_side_.get()), MENU_PATH, DBUS_MENU_INTERFACE, method,
                arguments);
  }

  LayoutItem layout(int parent, int depth, std::vector<const char*> names) {
    names.push_back(nullptr);
    Answer answer = ask("GetLayout", g_variant_new("(ii^as)", parent, depth, names.data()));
    EXPECT_EQ(answer.error, "") << answer.message;
    if (!answer.body) return {};
    guint32 revision = 0;
    g_autoptr(GVariant) tree = nullptr;
    g_variant_get(answer.body.get(), "(u@(ia{sv}av))", &revision, &tree);
    EXPECT_GT(revision, 0u);
    return read_layout(tree);
  }

  testing::PrivateBus bus_;
  testing::Connection menu_side_ = bus_.connect();
  testing::Connection host_ = bus_.connect();
  std::vector<std::string> clicks_;
  std::unique_ptr<DbusMenu> menu_;
};

TEST_F(DbusMenuTest, LayoutIsTheTwoPlainItemsInOrder) {
  LayoutItem root = layout(0, -1, {});
  EXPECT_EQ(root.id, 0);
  EXPECT_EQ(root.properties["children-display"], "'submenu'");
  ASSERT_EQ(root.children.size(), 2u);
  std::vector<std::string> labels;
  for (LayoutItem& item : root.children) {
    labels.push_back(item.properties["label"]);
    EXPECT_NE(item.id, 0);
    EXPECT_EQ(item.properties["enabled"], "true");
    EXPECT_EQ(item.properties["visible"], "true");
    EXPECT_EQ(item.properties.count("type"), 0u) << "a plain item, never a separator";
    EXPECT_EQ(item.properties.count("shortcut"), 0u);
    EXPECT_EQ(item.properties.count("toggle-type"), 0u);
    EXPECT_TRUE(item.children.empty());
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"'Open Kelvora'", "'Quit'"}));
  EXPECT_NE(root.children[0].id, root.children[1].id);
}

TEST_F(DbusMenuTest, LayoutFollowsDepthParentAndNames) {
  EXPECT_TRUE(layout(0, 0, {}).children.empty()) << "depth 0: the item alone";
  EXPECT_EQ(layout(0, 1, {}).children.size(), 2u);
  EXPECT_EQ(layout(0, 5, {}).children.size(), 2u);
  EXPECT_EQ(layout(0, INT_MIN, {}).children.size(), 2u) << "any depth below 0 is all";
  EXPECT_EQ(layout(0, INT_MAX, {}).children.size(), 2u);

  LayoutItem labels_only = layout(0, -1, {"label"});
  ASSERT_EQ(labels_only.children.size(), 2u);
  EXPECT_TRUE(labels_only.properties.empty());
  for (LayoutItem& item : labels_only.children) {
    EXPECT_EQ(item.properties.size(), 1u);
    EXPECT_EQ(item.properties.count("label"), 1u);
  }

  const int quit_id = layout(0, -1, {}).children[1].id;
  LayoutItem quit = layout(quit_id, -1, {});
  EXPECT_EQ(quit.id, quit_id);
  EXPECT_EQ(quit.properties["label"], "'Quit'");
}

TEST_F(DbusMenuTest, AClickRunsThatItemsActionAlone) {
  const LayoutItem root = layout(0, -1, {});
  const int open = root.children[0].id;
  const int quit = root.children[1].id;
  struct Case {
    std::vector<std::pair<int, const char*>> events;
    std::vector<std::string> runs;
  };
  const std::vector<Case> cases = {
      {{{open, "clicked"}}, {"open"}},
      {{{quit, "clicked"}}, {"quit"}},
      {{{open, "hovered"}, {open, "opened"}, {open, "closed"}}, {}},
      {{{0, "clicked"}, {0, "opened"}}, {}},  // the menu itself has no action
  };
  for (const Case& c : cases) {
    clicks_.clear();
    for (const auto& [id, event] : c.events) {
      Answer answer = ask("Event", g_variant_new("(isvu)", id, event, g_variant_new_int32(0), 0u));
      EXPECT_EQ(answer.error, "") << answer.message;
    }
    testing::run_until([&] { return clicks_.size() >= c.runs.size(); });
    testing::run_pending();
    EXPECT_EQ(clicks_, c.runs) << c.events.front().second << " on " << c.events.front().first;
  }
}

TEST_F(DbusMenuTest, GroupCallsLeaveOutUnknownIds) {
  const LayoutItem root = layout(0, -1, {});
  const int open = root.children[0].id;
  const int quit = root.children[1].id;

  Answer properties =
      ask("GetGroupProperties",
          g_variant_new("(@ai^as)",
                        g_variant_new_fixed_array(G_VARIANT_TYPE_INT32,
                                                  std::vector<gint32>{quit, 99, open}.data(), 3,
                                                  sizeof(gint32)),
                        std::vector<const char*>{"label", nullptr}.data()));
  ASSERT_EQ(properties.error, "") << properties.message;
  g_autofree gchar* printed = g_variant_print(properties.body.get(), FALSE);
  EXPECT_EQ(std::string(printed), "([(" + std::to_string(quit) + ", {'label': <'Quit'>}), (" +
                                      std::to_string(open) + ", {'label': <'Open Kelvora'>})],)");

  Answer all = ask("GetGroupProperties",
                   g_variant_new("(@ai^as)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                 std::vector<const char*>{nullptr}.data()));
  ASSERT_EQ(all.error, "") << all.message;
  g_autoptr(GVariant) items = g_variant_get_child_value(all.body.get(), 0);
  EXPECT_EQ(g_variant_n_children(items), 3u) << "none named: the menu and both items";

  Answer shown =
      ask("AboutToShowGroup",
          g_variant_new("(@ai)", g_variant_new_fixed_array(G_VARIANT_TYPE_INT32,
                                                           std::vector<gint32>{0, 42}.data(), 2,
                                                           sizeof(gint32))));
  ASSERT_EQ(shown.error, "") << shown.message;
  g_autofree gchar* shown_text = g_variant_print(shown.body.get(), FALSE);
  EXPECT_EQ(std::string(shown_text), "([], [42])");

  GVariantBuilder events;
  g_variant_builder_init(&events, G_VARIANT_TYPE("a(isvu)"));
  g_variant_builder_add(&events, "(isvu)", 77, "clicked", g_variant_new_int32(0), 0u);
  g_variant_builder_add(&events, "(isvu)", quit, "clicked", g_variant_new_int32(0), 0u);
  Answer group = ask("EventGroup", g_variant_new("(a(isvu))", &events));
  ASSERT_EQ(group.error, "") << group.message;
  g_autofree gchar* errors = g_variant_print(group.body.get(), FALSE);
  EXPECT_EQ(std::string(errors), "([77],)");
  testing::run_until([&] { return !clicks_.empty(); });
  EXPECT_EQ(clicks_, std::vector<std::string>{"quit"});
}

TEST_F(DbusMenuTest, BadCallsAnswerErrorsAndChangeNothing) {
  GVariantBuilder unknown_events;
  g_variant_builder_init(&unknown_events, G_VARIANT_TYPE("a(isvu)"));
  g_variant_builder_add(&unknown_events, "(isvu)", 5, "clicked", g_variant_new_int32(0), 0u);
  struct Case {
    const char* method;
    GVariant* arguments;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"Event", g_variant_new("(isvu)", 99, "clicked", g_variant_new_int32(0), 0u), INVALID_ARGS},
      {"Event", g_variant_new("(isvu)", -1, "clicked", g_variant_new_int32(0), 0u), INVALID_ARGS},
      {"Event", g_variant_new("(ss)", "1", "clicked"), INVALID_ARGS},
      {"Event", g_variant_new("(isvs)", 1, "clicked", g_variant_new_int32(0), "now"), INVALID_ARGS},
      {"EventGroup", g_variant_new("(a(isvu))", &unknown_events), INVALID_ARGS},
      {"GetLayout", g_variant_new("(ii^as)", 3, -1, std::vector<const char*>{nullptr}.data()),
       INVALID_ARGS},
      {"GetLayout", g_variant_new("(ii)", 0, -1), INVALID_ARGS},
      {"GetProperty", g_variant_new("(is)", 8, "label"), INVALID_ARGS},
      {"GetProperty", g_variant_new("(is)", 1, "shortcut"), INVALID_ARGS},
      {"GetProperty", g_variant_new("(is)", 0, "label"), INVALID_ARGS},
      {"AboutToShow", g_variant_new("(i)", 42), INVALID_ARGS},
      {"AboutToShow", g_variant_new("(s)", "1"), INVALID_ARGS},
      {"Delete", g_variant_new("(i)", 1), "org.freedesktop.DBus.Error.UnknownMethod"},
  };
  for (const Case& c : cases) {
    Answer answer = ask(c.method, c.arguments);
    EXPECT_EQ(answer.error, c.error) << c.method << ": " << answer.message;
  }
  testing::run_pending();
  EXPECT_TRUE(clicks_.empty());
  EXPECT_EQ(layout(0, -1, {}).children.size(), 2u) << "the menu still answers";
}

// A program on the bus that asks for far more than a host would: the call
// is refused with an error, or each item is answered once, and the menu
// goes on answering.
TEST_F(DbusMenuTest, OverlongGroupCallsAreRefusedAndEachItemIsAnsweredOnce) {
  struct Case {
    const char* method;
    GVariant* arguments;
    std::string error;
    std::string answer;  // printed, when it succeeds
  };
  const std::vector<gint32> one_repeated(256, 1);
  const std::vector<gint32> too_many(257, 1);
  const std::vector<gint32> million(1'000'000, 1);
  const std::vector<gint32> unknown_million(1'000'000, 9);
  const std::vector<Case> cases = {
      {"GetGroupProperties", g_variant_new("(@ai@as)", ids_array(one_repeated), names_array(1)), "",
       "([(1, {'label': <'Open Kelvora'>})],)"},
      {"GetGroupProperties", g_variant_new("(@ai@as)", ids_array(too_many), names_array(1)),
       LIMITS_EXCEEDED, ""},
      {"GetGroupProperties", g_variant_new("(@ai@as)", ids_array(million), names_array(0)),
       LIMITS_EXCEEDED, ""},
      {"GetGroupProperties", g_variant_new("(@ai@as)", ids_array({1}), names_array(65)),
       LIMITS_EXCEEDED, ""},
      {"GetLayout", g_variant_new("(ii@as)", 0, -1, names_array(100'000)), LIMITS_EXCEEDED, ""},
      {"AboutToShowGroup", g_variant_new("(@ai)", ids_array(unknown_million)), LIMITS_EXCEEDED, ""},
      {"EventGroup", g_variant_new("(@a(isvu))", clicks_array(9, 100'000)), LIMITS_EXCEEDED, ""},
      {"EventGroup", g_variant_new("(@a(isvu))", clicks_array(2, 256)), "", "([],)"},
  };
  for (const Case& c : cases) {
    Answer answer = ask(c.method, c.arguments);
    EXPECT_EQ(answer.error, c.error) << c.method << ": " << answer.message;
    if (answer.body) {
      g_autofree gchar* printed = g_variant_print(answer.body.get(), FALSE);
      EXPECT_EQ(std::string(printed), c.answer) << c.method;
    }
  }
  testing::run_until([&] { return !clicks_.empty(); });
  testing::run_pending();
  EXPECT_EQ(clicks_, std::vector<std::string>{"quit"}) << "256 clicks in one group are one";
  EXPECT_EQ(layout(0, -1, {}).children.size(), 2u) << "the menu still answers";
}

// A host that clicks far faster than a person: every click is answered,
// the clicks run, no thread is started per click, and the menu answers
// after them as before.
TEST_F(DbusMenuTest, AThousandFastClicksAreAllAnsweredAndTheMenuStillAnswers) {
  constexpr int CLICKS = 1000;
  constexpr int IN_FLIGHT = 100;
  struct Flood {
    GDBusConnection* host;
    std::string menu;
    int sent = 0;
    int answered = 0;
    int failed = 0;
    void send() {
      ++sent;
      g_dbus_connection_call(
          host, menu.c_str(), MENU_PATH, DBUS_MENU_INTERFACE, "Event",
          g_variant_new("(isvu)", 1, "clicked", g_variant_new_int32(0), 0u), nullptr,
          G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, nullptr,
          [](GObject* source, GAsyncResult* result, gpointer data) {
            auto& flood = *static_cast<Flood*>(data);
            g_autoptr(GError) error = nullptr;
            g_autoptr(GVariant) body =
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            ++(error ? flood.failed : flood.answered);
            if (flood.sent < CLICKS) flood.send();
          },
          this);
    }
  } flood{host_.get(), unique_name(menu_side_.get())};
  const int threads_before = thread_count();
  int threads_most = threads_before;
  for (int i = 0; i < IN_FLIGHT; ++i) flood.send();
  EXPECT_TRUE(testing::run_until([&] {
    threads_most = std::max(threads_most, thread_count());
    return flood.answered + flood.failed == CLICKS;
  }));
  EXPECT_EQ(flood.answered, CLICKS);
  EXPECT_EQ(flood.failed, 0);
  EXPECT_LE(threads_most - threads_before, 2) << "threads grew with the clicks";
  EXPECT_TRUE(testing::run_until([&] { return !clicks_.empty(); }));
  EXPECT_EQ(clicks_.front(), "open");
  EXPECT_EQ(layout(0, -1, {}).children.size(), 2u) << "the menu still answers";
}

TEST_F(DbusMenuTest, SinglePropertiesAndTheMenusOwn) {
  Answer label = ask("GetProperty", g_variant_new("(is)", 2, "label"));
  ASSERT_EQ(label.error, "") << label.message;
  g_autofree gchar* printed = g_variant_print(label.body.get(), FALSE);
  EXPECT_EQ(std::string(printed), "(<'Quit'>,)");

  Answer shown = ask("AboutToShow", g_variant_new("(i)", 0));
  ASSERT_EQ(shown.error, "") << shown.message;
  g_autofree gchar* needs_update = g_variant_print(shown.body.get(), FALSE);
  EXPECT_EQ(std::string(needs_update), "(false,)");

  Answer all =
      call(host_.get(), unique_name(menu_side_.get()), MENU_PATH, "org.freedesktop.DBus.Properties",
           "GetAll", g_variant_new("(s)", DBUS_MENU_INTERFACE));
  ASSERT_EQ(all.error, "") << all.message;
  g_autoptr(GVariant) properties = g_variant_get_child_value(all.body.get(), 0);
  g_autoptr(GVariant) version = g_variant_lookup_value(properties, "Version", nullptr);
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(g_variant_get_uint32(version), 3u);
  g_autoptr(GVariant) status = g_variant_lookup_value(properties, "Status", nullptr);
  ASSERT_NE(status, nullptr);
  EXPECT_STREQ(g_variant_get_string(status, nullptr), "normal");

  Answer set = call(
      host_.get(), unique_name(menu_side_.get()), MENU_PATH, "org.freedesktop.DBus.Properties",
      "Set", g_variant_new("(ssv)", DBUS_MENU_INTERFACE, "Status", g_variant_new_string("notice")));
  EXPECT_NE(set.error, "") << "the menu's properties are read-only";
}

TEST_F(DbusMenuTest, ASecondMenuAtTheSamePathIsAnError) {
  auto second = DbusMenu::export_menu(menu_side_.get(), MENU_PATH, {{"Quit", [] {}}});
  ASSERT_FALSE(second);
  EXPECT_NE(second.error().message.find("tray menu"), std::string::npos) << second.error().message;
  EXPECT_FALSE(DbusMenu::export_menu(nullptr, MENU_PATH, {}));
}

}  // namespace
}  // namespace kelvora::shell::linux_host
