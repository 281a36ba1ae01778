#pragma once
// Which application a top-level window belongs to, from the few texts the
// desktop (X11, a Wayland compositor, KWin, GNOME Shell) tells of it.
#include <cstdint>
#include <optional>
#include <string>

#include "tracker/linux/desktop_index.hpp"
#include "tracker/sampler_sources.hpp"

namespace kelvora::tracker::linux_desktop {

// The window's own texts, each valid UTF-8 (invalid bytes became U+FFFD);
// none when the window does not carry it.
struct WindowIdentity {
  std::optional<std::string> gtk_application_id = std::nullopt;  // _GTK_APPLICATION_ID
  std::optional<std::string> wm_instance = std::nullopt;         // WM_CLASS, first part
  std::optional<std::string> wm_class = std::nullopt;            // WM_CLASS, second part
  std::optional<int64_t> pid = std::nullopt;                     // _NET_WM_PID
  // A name the desktop gives the application, usually its desktop-file id:
  // the Wayland app_id, KWin's desktop file name, a sandboxed app id.
  std::optional<std::string> app_id = std::nullopt;
};

// The window's desktop file, if one is installed: by GTK application id or
// app id, then StartupWMClass matching WM_CLASS or the app id, then file
// name matching WM_CLASS.
const DesktopEntry* find_desktop_entry(const WindowIdentity& window, const DesktopIndex& index);

// The identifier is the macOS identifier from APP_ALIASES where the
// application has one, else the GTK application id, else the desktop-file
// id, else the app id, else the WM_CLASS class. The name is the desktop
// file's localised Name, else the WM_CLASS class, else the app id. The
// process id is the window's.
ForegroundApp identify_application(const WindowIdentity& window, const DesktopIndex& index);

}  // namespace kelvora::tracker::linux_desktop
