#pragma once
// The tray on Linux without a toolkit: a StatusNotifierItem with its menu
// over com.canonical.dbusmenu, exported with GIO alone and registered with
// the desktop's StatusNotifierWatcher whenever one appears.
#include <gio/gio.h>

#include <memory>
#include <string>

#include "common/result.hpp"
#include "shell/embedded_files.hpp"
#include "shell/tray.hpp"

namespace kelvora::shell::linux_host {

inline constexpr const char* STATUS_NOTIFIER_ITEM_INTERFACE = "org.kde.StatusNotifierItem";
inline constexpr const char* TRAY_ITEM_PATH = "/StatusNotifierItem";
inline constexpr const char* TRAY_MENU_PATH = "/StatusNotifierItem/Menu";

// The icon as the item offers it: by name from an icon theme folder, else a
// file that hosts load, and the same image as pixels for hosts that can do
// neither. Any may be empty.
struct TrayIcon {
  std::string path;  // absolute; used when there is no theme folder
  EmbeddedPixels pixels;
  EmbeddedPixels large_pixels = {};  // the same at a larger size, offered besides
  std::string theme_folder = {};     // holds hicolor/ with TRAY_ICON_NAME
};

// The tray on `connection` (none: no session bus, so the item is never
// shown). Its calls and the actions run on the caller's thread-default main
// context.
common::Result<std::unique_ptr<Tray>> make_sni_tray(GDBusConnection* connection,
                                                    TrayActions actions, TrayIcon icon);

}  // namespace kelvora::shell::linux_host
