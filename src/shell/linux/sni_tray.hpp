#pragma once
// The tray on Linux without a toolkit: a StatusNotifierItem with its menu
// over com.canonical.dbusmenu, exported with GIO alone and registered with
// the desktop's StatusNotifierWatcher whenever one appears.
#include <gio/gio.h>

#include <memory>
#include <string>

#include "common/result.hpp"
#include "shell/tray.hpp"

namespace kelvora::shell::linux_host {

inline constexpr const char* STATUS_NOTIFIER_ITEM_INTERFACE = "org.kde.StatusNotifierItem";
inline constexpr const char* TRAY_ITEM_PATH = "/StatusNotifierItem";
inline constexpr const char* TRAY_MENU_PATH = "/StatusNotifierItem/Menu";

// The tray on `connection` (none: no session bus, so the item is never
// shown), with the icon read from `icon_path` (empty: no icon). Its calls
// and the actions run on the caller's thread-default main context.
common::Result<std::unique_ptr<Tray>> make_sni_tray(GDBusConnection* connection,
                                                    TrayActions actions, std::string icon_path);

}  // namespace kelvora::shell::linux_host
