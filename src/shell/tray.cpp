#include "shell/tray.hpp"

#include <libayatana-appindicator/app-indicator.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "common/replace_file.hpp"
#include "shell/config.hpp"
#include "shell/embedded_files.hpp"

namespace kelvora::shell {
namespace {

// The desktop's tray host owns this name while it can show tray items.
constexpr const char* TRAY_HOST_NAME = "org.kde.StatusNotifierWatcher";

// A folder that exists, is not a link, belongs to this user and is closed to
// everyone else; created when missing.
bool private_folder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

std::optional<std::string> icon_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    std::string folder = std::string(runtime) + "/kelvora";
    if (private_folder(folder)) return folder;
  }
  std::string folder =
      std::filesystem::temp_directory_path().string() + "/kelvora-" + std::to_string(::getuid());
  if (private_folder(folder)) return folder;
  return std::nullopt;
}

bool write_file(const std::string& path, std::span<const unsigned char> bytes) {
  const std::string_view contents(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return !common::replace_file(path, contents, 0600);
}

GtkWidget* menu_item(GtkWidget* menu, const char* label, GCallback on_activate, gpointer self) {
  GtkWidget* item = gtk_menu_item_new_with_label(label);
  if (item == nullptr) return nullptr;
  g_signal_connect(item, "activate", on_activate, self);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  gtk_widget_show(item);
  return item;
}

}  // namespace

std::optional<std::string> write_tray_icon() {
  std::span<const unsigned char> icon = embedded_tray_icon();
  if (icon.empty()) return std::nullopt;
  std::optional<std::string> folder = icon_folder();
  if (!folder) return std::nullopt;
  std::string path = *folder + "/tray-icon-32.png";
  if (!write_file(path, icon)) return std::nullopt;
  return path;
}

std::unique_ptr<Tray> Tray::create(TrayActions actions, std::string& error) {
  auto tray = std::make_unique<Tray>(std::move(actions));
  GtkWidget* menu = gtk_menu_new();
  if (menu == nullptr) {
    error = "could not create the tray menu";
    return nullptr;
  }
  tray->menu_.reset(GTK_WIDGET(g_object_ref_sink(menu)));
  if (menu_item(menu, TRAY_OPEN_LABEL, G_CALLBACK(&Tray::on_open), tray.get()) == nullptr ||
      menu_item(menu, TRAY_QUIT_LABEL, G_CALLBACK(&Tray::on_quit), tray.get()) == nullptr) {
    error = "could not create the tray menu items";
    return nullptr;
  }
  // Without an icon file the item is created without an image.
  std::string icon = write_tray_icon().value_or("");
  AppIndicator* indicator = app_indicator_new(std::string(config::TRAY_ID).c_str(), icon.c_str(),
                                              APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (indicator == nullptr) {
    error = "could not create the tray icon";
    return nullptr;
  }
  tray->indicator_.reset(indicator);
  // Hosts show the title on hover: it stands in for the tooltip.
  app_indicator_set_title(indicator, std::string(config::PRODUCT_NAME).c_str());
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  tray->host_watch_ =
      g_bus_watch_name(G_BUS_TYPE_SESSION, TRAY_HOST_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE,
                       &Tray::on_host_appeared, &Tray::on_host_vanished, tray.get(), nullptr);
  return tray;
}

Tray::~Tray() {
  if (host_watch_ != 0) g_bus_unwatch_name(host_watch_);
  indicator_.reset();
  if (menu_) gtk_widget_destroy(menu_.get());
}

void Tray::on_host_appeared(GDBusConnection*, const char*, const char*, gpointer self) {
  static_cast<Tray*>(self)->host_present_ = true;
}

void Tray::on_host_vanished(GDBusConnection*, const char*, gpointer self) {
  static_cast<Tray*>(self)->host_present_ = false;
}

void Tray::on_open(GtkMenuItem*, gpointer self) {
  auto* tray = static_cast<Tray*>(self);
  if (tray->actions_.open) tray->actions_.open();
}

void Tray::on_quit(GtkMenuItem*, gpointer self) {
  auto* tray = static_cast<Tray*>(self);
  if (tray->actions_.quit) tray->actions_.quit();
}

}  // namespace kelvora::shell
