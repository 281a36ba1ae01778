#include "shell/linux/sni_tray.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "common/diag.hpp"
#include "common/gobject_handle.hpp"
#include "common/running_executable.hpp"
#include "shell/config.hpp"
#include "shell/linux/bus_object.hpp"
#include "shell/linux/dbus_menu.hpp"
#include "shell/linux/tray_host_watch.hpp"

namespace kelvora::shell::linux_host {
namespace {

constexpr const char* ITEM_XML = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu">
      <arg type="i" name="x" direction="in"/>
      <arg type="i" name="y" direction="in"/>
    </method>
    <method name="Activate">
      <arg type="i" name="x" direction="in"/>
      <arg type="i" name="y" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg type="i" name="x" direction="in"/>
      <arg type="i" name="y" direction="in"/>
    </method>
    <method name="ProvideXdgActivationToken">
      <arg type="s" name="token" direction="in"/>
    </method>
    <method name="Scroll">
      <arg type="i" name="delta" direction="in"/>
      <arg type="s" name="orientation" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg type="s" name="status"/>
    </signal>
  </interface>
</node>)xml";

constexpr const char* WATCHER_PATH = "/StatusNotifierWatcher";

GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// The icon in each size there is whose pixels fit it; hosts pick the size
// nearest to what they draw.
GVariant* pixmaps(std::initializer_list<const EmbeddedPixels*> images) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  for (const EmbeddedPixels* image : images) {
    const std::size_t size = std::size_t(image->width) * std::size_t(image->height) * 4;
    if (image->width <= 0 || image->height <= 0 || image->argb.size() != size) continue;
    GVariant* argb = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, image->argb.data(), size, 1);
    g_variant_builder_add(&list, "(ii@ay)", image->width, image->height, argb);
  }
  return g_variant_builder_end(&list);
}

GVariant* text(std::string_view value) { return g_variant_new_string(std::string(value).c_str()); }

class SniTray final : public Tray {
 public:
  SniTray(GDBusConnection* connection, TrayIcon icon)
      : connection_(connection ? G_DBUS_CONNECTION(g_object_ref(connection)) : nullptr),
        icon_(std::move(icon)),
        pending_(g_cancellable_new()) {}

  ~SniTray() override {
    g_cancellable_cancel(pending_.get());
    watch_.reset();
    if (registration_ != 0) g_dbus_connection_unregister_object(connection_.get(), registration_);
  }

  // The menu, the item, then the watch that registers the item with every
  // watcher that appears. Without a connection nothing is exported.
  common::Result<void> create(TrayActions actions) {
    if (!connection_) return {};
    host_changed_ = std::move(actions.host_changed);
    auto menu = DbusMenu::export_menu(
        connection_.get(), TRAY_MENU_PATH,
        {{TRAY_OPEN_LABEL, std::move(actions.open)}, {TRAY_QUIT_LABEL, std::move(actions.quit)}});
    if (!menu) return common::failure(menu.error());
    menu_ = std::move(*menu);
    auto item = export_object(connection_.get(), TRAY_ITEM_PATH, ITEM_XML, &VTABLE, this);
    if (!item) return common::failure("could not export the tray icon: " + item.error().message);
    registration_ = *item;
    watch_ = std::make_unique<TrayHostWatch>(connection_.get(), [this] { host_changed(); });
    return {};
  }

  // Shown: a watcher is there and took the item.
  bool host_present() const override { return registered_; }

  std::string take_activation_token() override { return std::exchange(activation_token_, {}); }

 private:
  struct Registration {
    SniTray* tray;
    unsigned attempt;
  };

  void host_changed() {
    ++attempt_;
    set_registered(false);
    if (!watch_->present()) return;
    // The object path form: the watcher takes the caller's bus name with it.
    g_dbus_connection_call(connection_.get(), TRAY_HOST_NAME, WATCHER_PATH, TRAY_HOST_NAME,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", TRAY_ITEM_PATH),
                           nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, pending_.get(),
                           &SniTray::registered, new Registration{this, attempt_});
  }

  static void registered(GObject* connection, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<Registration> asked(static_cast<Registration*>(data));
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply =
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, &error);
    // Cancelled: the tray is gone. Another attempt: the watcher changed since.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    SniTray& tray = *asked->tray;
    if (asked->attempt != tray.attempt_) return;
    tray.set_registered(reply != nullptr);
    if (!reply) {
      g_dbus_error_strip_remote_error(error);
      common::diag_warning(
          common::DiagCategory::tray,
          std::string("the desktop's tray did not take the tray icon: ") + error->message);
    }
  }

  void set_registered(bool registered) {
    if (registered == registered_) return;
    registered_ = registered;
    if (host_changed_) host_changed_();
  }

  GVariant* property(std::string_view name) const {
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return text(config::TRAY_ID);
    // Hosts show the title where they show no tooltip.
    if (name == "Title") return text(config::PRODUCT_NAME);
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "WindowId") return g_variant_new_int32(0);
    // By name from the theme folder, which hosts add to their icon search
    // path; without one an absolute path, which hosts load as a file.
    if (name == "IconName") {
      return text(icon_.theme_folder.empty() ? icon_.path : TRAY_ICON_NAME);
    }
    if (name == "IconThemePath") return text(icon_.theme_folder);
    if (name == "IconPixmap") return pixmaps({&icon_.pixels, &icon_.large_pixels});
    if (name == "ToolTip") {
      return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(),
                           std::string(config::PRODUCT_NAME).c_str(), "");
    }
    // A click on the icon opens the menu; the icon does nothing else.
    if (name == "ItemIsMenu") return g_variant_new_boolean(TRUE);
    if (name == "Menu") return g_variant_new_object_path(TRAY_MENU_PATH);
    if (name.ends_with("Pixmap")) return no_pixmaps();
    if (name.ends_with("Name")) return g_variant_new_string("");
    return nullptr;
  }

  static GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar* name, GError** error, gpointer self) {
    GVariant* value = static_cast<const SniTray*>(self)->property(name);
    if (!value) {
      g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    }
    return value;
  }

  // The icon's only event is the click that opens the menu, which the host
  // handles: a host that asks the item instead is told no, and hosts then
  // show the menu themselves. Scrolling over the icon does nothing.
  // Hosts on Wayland hand over an activation token before they pass on a
  // click (KDE's does), so that the window it opens may come to the front.
  static void method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                     GVariant* arguments, GDBusMethodInvocation* call, gpointer self) {
    if (std::string_view(name) == "ProvideXdgActivationToken") {
      const gchar* token = nullptr;
      g_variant_get(arguments, "(&s)", &token);
      std::string_view given = token;
      static_cast<SniTray*>(self)->activation_token_ =
          given.size() <= config::MAX_ACTIVATION_TOKEN_BYTES ? std::string(given) : std::string();
      g_dbus_method_invocation_return_value(call, nullptr);
      return;
    }
    if (std::string_view(name) == "Scroll") {
      g_dbus_method_invocation_return_value(call, nullptr);
      return;
    }
    answer_not_supported(call, "the Kelvora icon only opens its menu");
  }

  static constexpr GDBusInterfaceVTable VTABLE{&method, &get_property, nullptr, {}};

  common::GObjectPtr<GDBusConnection> connection_;
  TrayIcon icon_;
  // Cancelled on destruction: answers after it are dropped.
  common::GObjectPtr<GCancellable> pending_;
  std::unique_ptr<DbusMenu> menu_;
  unsigned registration_ = 0;
  // Counts the watcher's changes: a late answer to an earlier one is dropped.
  unsigned attempt_ = 0;
  bool registered_ = false;
  std::string activation_token_;  // the host's latest, until a click used it
  std::function<void()> host_changed_;
  std::unique_ptr<TrayHostWatch> watch_;
};

}  // namespace

common::Result<std::unique_ptr<Tray>> make_sni_tray(GDBusConnection* connection,
                                                    TrayActions actions, TrayIcon icon) {
  auto tray = std::make_unique<SniTray>(connection, std::move(icon));
  if (auto created = tray->create(std::move(actions)); !created) {
    return common::failure(created.error());
  }
  return std::unique_ptr<Tray>(std::move(tray));
}

}  // namespace kelvora::shell::linux_host

namespace kelvora::shell {

common::Result<std::unique_ptr<Tray>> make_platform_tray(TrayActions actions) {
  // Without a session bus no tray host can show the item: it is made all
  // the same and never shown.
  common::GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  std::optional<std::string> theme =
      find_tray_icon_theme(common::running_executable_path().value_or(""));
  // The file is written only for hosts that cannot find the icon by name.
  std::string file = theme ? std::string() : write_tray_icon().value_or("");
  return linux_host::make_sni_tray(bus.get(), std::move(actions),
                                   {std::move(file), embedded_tray_icon_pixels(),
                                    embedded_tray_icon_large_pixels(), theme.value_or("")});
}

}  // namespace kelvora::shell
