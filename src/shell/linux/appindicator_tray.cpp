// The tray on Linux: a StatusNotifierItem through libayatana-appindicator,
// with a GTK menu that the library exports over dbusmenu. The only file that
// includes the tray library; replacing the library means replacing this file.
#include <libayatana-appindicator/app-indicator.h>

#include <string>

#include "shell/config.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/linux/tray_host_watch.hpp"
#include "shell/tray.hpp"

namespace kelvora::shell {
namespace {

class AppIndicatorTray final : public Tray {
 public:
  explicit AppIndicatorTray(TrayActions actions) : actions_(std::move(actions)) {}

  // The menu, then the item; the error text of what could not be created.
  std::string create() {
    menu_ = sink_widget(gtk_menu_new());
    if (!menu_) return "could not create the tray menu";
    if (!add_item(TRAY_OPEN_LABEL, &actions_.open) || !add_item(TRAY_QUIT_LABEL, &actions_.quit)) {
      return "could not create the tray menu items";
    }
    // Without an icon file the item is created without an image.
    std::string icon = write_tray_icon().value_or("");
    indicator_.reset(app_indicator_new(std::string(config::TRAY_ID).c_str(), icon.c_str(),
                                       APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
    if (!indicator_) return "could not create the tray icon";
    // Hosts show the title on hover: it stands in for the tooltip.
    app_indicator_set_title(indicator_.get(), std::string(config::PRODUCT_NAME).c_str());
    app_indicator_set_menu(indicator_.get(), GTK_MENU(menu_.get()));
    app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
    return {};
  }

  bool host_present() const override { return host_.present(); }

 private:
  bool add_item(const char* label, std::function<void()>* action) {
    GtkWidget* item = gtk_menu_item_new_with_label(label);
    if (item == nullptr) return false;
    g_signal_connect(item, "activate", G_CALLBACK(&AppIndicatorTray::on_activate), action);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_.get()), item);
    gtk_widget_show(item);
    return true;
  }

  static void on_activate(GtkMenuItem*, gpointer action) {
    auto* run = static_cast<std::function<void()>*>(action);
    if (*run) (*run)();
  }

  TrayActions actions_;
  linux_host::TrayHostWatch host_;
  SunkWidgetPtr<GtkWidget> menu_;
  GObjectPtr<AppIndicator> indicator_;  // last: lets go of the menu before it is destroyed
};

}  // namespace

std::unique_ptr<Tray> make_platform_tray(TrayActions actions, std::string& error) {
  // The library's menu is a GTK one.
  if (!gtk_init_check(nullptr, nullptr)) {
    error = "cannot open the display";
    return nullptr;
  }
  auto tray = std::make_unique<AppIndicatorTray>(std::move(actions));
  error = tray->create();
  if (!error.empty()) return nullptr;
  return tray;
}

}  // namespace kelvora::shell
