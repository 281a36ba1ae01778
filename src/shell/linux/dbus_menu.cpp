#include "shell/linux/dbus_menu.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "shell/linux/bus_object.hpp"

namespace kelvora::shell::linux_host {
namespace {

constexpr const char* MENU_XML = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
  </interface>
</node>)xml";

// The menu never changes, so its layout keeps its first revision.
constexpr guint32 LAYOUT_REVISION = 1;
constexpr guint32 PROTOCOL_VERSION = 3;
// The most ids, events or property names one call may carry: a host asks
// for the few items it has seen. A longer call is refused, so that no
// caller can make the answer (or what is held for it) grow with its request.
constexpr gsize MAX_GROUP_ITEMS = 256;
constexpr gsize MAX_PROPERTY_NAMES = 64;

bool too_long(GVariant* array, gsize limit) { return g_variant_n_children(array) > limit; }
std::string too_long_message(const char* what, gsize limit) {
  return std::string("more than ") + std::to_string(limit) + " " + what + " in one call";
}

// The property names a caller asked for; none named means all.
class WantedNames {
 public:
  explicit WantedNames(GVariant* names) {
    gsize count = 0;
    const gchar** list = g_variant_get_strv(names, &count);
    names_.assign(list, list + count);
    g_free(list);
  }
  explicit WantedNames(std::string_view name) : names_{name} {}

  bool has(std::string_view name) const {
    return names_.empty() || std::find(names_.begin(), names_.end(), name) != names_.end();
  }

 private:
  std::vector<std::string_view> names_;  // into the caller's message
};

std::string unknown_id(int id) { return "no menu item has the id " + std::to_string(id); }

}  // namespace

struct DbusMenu::Calls {
  // The properties of item `id` that `wanted` names. Hosts treat a missing
  // "type" as a plain item; "enabled" and "visible" are said outright.
  static GVariant* properties(const DbusMenu& menu, int id, const WantedNames& wanted) {
    GVariantBuilder dict;
    g_variant_builder_init(&dict, G_VARIANT_TYPE_VARDICT);
    auto add = [&](const char* name, auto make) {
      if (wanted.has(name)) g_variant_builder_add(&dict, "{sv}", name, make());
    };
    if (id == DBUS_MENU_ROOT_ID) {
      add("children-display", [] { return g_variant_new_string("submenu"); });
    } else {
      const std::string& label = menu.entries_[id - 1].label;
      add("label", [&] { return g_variant_new_string(label.c_str()); });
      add("enabled", [] { return g_variant_new_boolean(TRUE); });
      add("visible", [] { return g_variant_new_boolean(TRUE); });
    }
    return g_variant_builder_end(&dict);
  }

  // Item `id` with its children down to `depth` levels (below 0: all).
  static GVariant* layout(const DbusMenu& menu, int id, int depth, const WantedNames& wanted) {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (id == DBUS_MENU_ROOT_ID && depth != 0) {
      // Any depth below 0 is "all": counting down from it never wraps.
      const int below = depth < 0 ? -1 : depth - 1;
      for (int child = 1; child <= int(menu.entries_.size()); ++child) {
        g_variant_builder_add(&children, "v", layout(menu, child, below, wanted));
      }
    }
    return g_variant_new("(i@a{sv}av)", id, properties(menu, id, wanted), &children);
  }

  static void get_layout(DbusMenu& menu, GVariant* parameters, GDBusMethodInvocation* call) {
    gint32 parent = 0;
    gint32 depth = 0;
    g_autoptr(GVariant) names = nullptr;
    g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
    if (!menu.known(parent)) return answer_invalid_args(call, unknown_id(parent));
    if (too_long(names, MAX_PROPERTY_NAMES)) {
      return answer_limits_exceeded(call, too_long_message("property names", MAX_PROPERTY_NAMES));
    }
    const WantedNames wanted(names);
    g_dbus_method_invocation_return_value(call, g_variant_new("(u@(ia{sv}av))", LAYOUT_REVISION,
                                                              layout(menu, parent, depth, wanted)));
  }

  // Ids that name no item are left out: a host asks for many at once. Each
  // item is answered once, however often it is named.
  static void get_group_properties(DbusMenu& menu, GVariant* parameters,
                                   GDBusMethodInvocation* call) {
    g_autoptr(GVariant) ids = nullptr;
    g_autoptr(GVariant) names = nullptr;
    g_variant_get(parameters, "(@ai@as)", &ids, &names);
    if (too_long(ids, MAX_GROUP_ITEMS)) {
      return answer_limits_exceeded(call, too_long_message("ids", MAX_GROUP_ITEMS));
    }
    if (too_long(names, MAX_PROPERTY_NAMES)) {
      return answer_limits_exceeded(call, too_long_message("property names", MAX_PROPERTY_NAMES));
    }
    const WantedNames wanted(names);
    GVariantBuilder found;
    g_variant_builder_init(&found, G_VARIANT_TYPE("a(ia{sv})"));
    std::vector<bool> answered(menu.entries_.size() + 1, false);
    auto add = [&](int id) {
      if (answered[id]) return;
      answered[id] = true;
      g_variant_builder_add(&found, "(i@a{sv})", id, properties(menu, id, wanted));
    };
    gsize count = 0;
    const gint32* asked =
        static_cast<const gint32*>(g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
    if (count == 0) {
      for (int id = DBUS_MENU_ROOT_ID; id <= int(menu.entries_.size()); ++id) add(id);
    }
    for (gsize i = 0; i < count; ++i) {
      if (menu.known(asked[i])) add(asked[i]);
    }
    g_dbus_method_invocation_return_value(call, g_variant_new("(a(ia{sv}))", &found));
  }

  static void get_property(DbusMenu& menu, GVariant* parameters, GDBusMethodInvocation* call) {
    gint32 id = 0;
    const gchar* name = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &name);
    if (!menu.known(id)) return answer_invalid_args(call, unknown_id(id));
    g_autoptr(GVariant) all = g_variant_ref_sink(properties(menu, id, WantedNames(name)));
    g_autoptr(GVariant) value = g_variant_lookup_value(all, name, nullptr);
    if (!value) {
      return answer_invalid_args(call,
                                 "menu item " + std::to_string(id) + " has no property " + name);
    }
    g_dbus_method_invocation_return_value(call, g_variant_new("(v)", value));
  }

  // Only a click does something; hovering, opening and closing are noted by
  // nobody.
  static void handle_event(DbusMenu& menu, int id, std::string_view event) {
    if (event == "clicked" && id != DBUS_MENU_ROOT_ID) menu.clicked(id);
  }

  static void event(DbusMenu& menu, GVariant* parameters, GDBusMethodInvocation* call) {
    gint32 id = 0;
    const gchar* event = nullptr;
    g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
    if (!menu.known(id)) return answer_invalid_args(call, unknown_id(id));
    const std::string name(event);  // the answer lets go of the call's arguments
    g_dbus_method_invocation_return_value(call, nullptr);
    handle_event(menu, id, name);
  }

  // Answers the ids that name no item; an error when no event named one.
  static void event_group(DbusMenu& menu, GVariant* parameters, GDBusMethodInvocation* call) {
    g_autoptr(GVariant) events = g_variant_get_child_value(parameters, 0);
    if (too_long(events, MAX_GROUP_ITEMS)) {
      return answer_limits_exceeded(call, too_long_message("events", MAX_GROUP_ITEMS));
    }
    const gsize count = g_variant_n_children(events);
    std::vector<std::pair<gint32, std::string>> handled;
    GVariantBuilder unknown;
    g_variant_builder_init(&unknown, G_VARIANT_TYPE("ai"));
    for (gsize i = 0; i < count; ++i) {
      gint32 id = 0;
      const gchar* event = nullptr;
      g_variant_get_child(events, i, "(i&svu)", &id, &event, nullptr, nullptr);
      if (menu.known(id)) {
        handled.emplace_back(id, event);
      } else {
        g_variant_builder_add(&unknown, "i", id);
      }
    }
    if (count > 0 && handled.empty()) {
      g_variant_builder_clear(&unknown);
      return answer_invalid_args(call, "no event names a menu item");
    }
    g_dbus_method_invocation_return_value(call, g_variant_new("(ai)", &unknown));
    for (const auto& [id, event] : handled) handle_event(menu, id, event);
  }

  // The menu is always up to date: no item needs an update before it shows.
  static void about_to_show(DbusMenu& menu, GVariant* parameters, GDBusMethodInvocation* call) {
    gint32 id = 0;
    g_variant_get(parameters, "(i)", &id);
    if (!menu.known(id)) return answer_invalid_args(call, unknown_id(id));
    g_dbus_method_invocation_return_value(call, g_variant_new("(b)", FALSE));
  }

  static void about_to_show_group(DbusMenu& menu, GVariant* parameters,
                                  GDBusMethodInvocation* call) {
    g_autoptr(GVariant) ids = g_variant_get_child_value(parameters, 0);
    if (too_long(ids, MAX_GROUP_ITEMS)) {
      return answer_limits_exceeded(call, too_long_message("ids", MAX_GROUP_ITEMS));
    }
    gsize count = 0;
    const gint32* asked =
        static_cast<const gint32*>(g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
    GVariantBuilder unknown;
    g_variant_builder_init(&unknown, G_VARIANT_TYPE("ai"));
    for (gsize i = 0; i < count; ++i) {
      if (!menu.known(asked[i])) g_variant_builder_add(&unknown, "i", asked[i]);
    }
    g_dbus_method_invocation_return_value(
        call,
        g_variant_new("(@aiai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0), &unknown));
  }

  // GDBus has checked the arguments against MENU_XML before this is called:
  // a call with other types never gets here.
  static void method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                     GVariant* parameters, GDBusMethodInvocation* call, gpointer self) {
    DbusMenu& menu = *static_cast<DbusMenu*>(self);
    const std::string_view method(name);
    if (method == "GetLayout") return get_layout(menu, parameters, call);
    if (method == "GetGroupProperties") return get_group_properties(menu, parameters, call);
    if (method == "GetProperty") return get_property(menu, parameters, call);
    if (method == "Event") return event(menu, parameters, call);
    if (method == "EventGroup") return event_group(menu, parameters, call);
    if (method == "AboutToShow") return about_to_show(menu, parameters, call);
    if (method == "AboutToShowGroup") return about_to_show_group(menu, parameters, call);
    answer_not_supported(call, std::string("no method ") + name);
  }

  static GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar* name, GError** error, gpointer) {
    const std::string_view property(name);
    if (property == "Version") return g_variant_new_uint32(PROTOCOL_VERSION);
    if (property == "TextDirection") return g_variant_new_string("ltr");
    if (property == "Status") return g_variant_new_string("normal");
    if (property == "IconThemePath") return g_variant_new_strv(nullptr, 0);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return nullptr;
  }

  static void flushed(GObject* connection, GAsyncResult* result, gpointer data) {
    g_autoptr(GError) error = nullptr;
    g_dbus_connection_flush_finish(G_DBUS_CONNECTION(connection), result, &error);
    // Cancelled: the menu is gone, and with it whatever the actions would use.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    static_cast<DbusMenu*>(data)->flush_done();
  }

  static constexpr GDBusInterfaceVTable VTABLE{&method, &property, nullptr, {}};
};

DbusMenu::DbusMenu(GDBusConnection* connection, std::vector<MenuEntry> entries)
    : connection_(G_DBUS_CONNECTION(g_object_ref(connection))),
      entries_(std::move(entries)),
      pending_(g_cancellable_new()) {}

DbusMenu::~DbusMenu() {
  g_cancellable_cancel(pending_.get());
  if (registration_ != 0) g_dbus_connection_unregister_object(connection_.get(), registration_);
}

common::Result<std::unique_ptr<DbusMenu>> DbusMenu::export_menu(GDBusConnection* connection,
                                                                const std::string& path,
                                                                std::vector<MenuEntry> entries) {
  if (connection == nullptr) return common::failure("no D-Bus connection for the tray menu");
  std::unique_ptr<DbusMenu> menu(new DbusMenu(connection, std::move(entries)));
  auto registration = export_object(connection, path, MENU_XML, &Calls::VTABLE, menu.get());
  if (!registration) {
    return common::failure("could not export the tray menu: " + registration.error().message);
  }
  menu->registration_ = *registration;
  return menu;
}

// After the answer: a click on "Quit" ends the process, and the host still
// hears that its click arrived. One flush at a time serves every click
// answered before it began; a click on an item whose click has not run yet
// is that same click.
void DbusMenu::clicked(int id) {
  const auto has = [id](const std::vector<int>& ids) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  };
  if (has(flushing_) || has(waiting_)) return;
  waiting_.push_back(id);
  if (!flush_running_) start_flush();
}

void DbusMenu::start_flush() {
  flushing_ = std::exchange(waiting_, {});
  flush_running_ = true;
  g_dbus_connection_flush(connection_.get(), pending_.get(), &Calls::flushed, this);
}

void DbusMenu::flush_done() {
  std::vector<std::function<void()>> actions;
  for (int id : std::exchange(flushing_, {})) actions.push_back(entries_[id - 1].action);
  flush_running_ = false;
  if (!waiting_.empty()) start_flush();
  // An action may destroy the menu (and what the later ones would use).
  const std::weak_ptr<bool> alive = alive_;
  for (const auto& action : actions) {
    if (alive.expired()) return;
    run_action(action);
  }
}

}  // namespace kelvora::shell::linux_host
