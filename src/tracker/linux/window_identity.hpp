#pragma once
// Which application a top-level window belongs to, from the few texts X11
// carries for it.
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
};

// The window's desktop file, if one is installed: by GTK application id,
// then StartupWMClass, then file name matching WM_CLASS.
const DesktopEntry* find_desktop_entry(const WindowIdentity& window, const DesktopIndex& index);

// The identifier is the macOS identifier from APP_ALIASES where the
// application has one, else the GTK application id, else the desktop-file
// id, else the WM_CLASS class. The name is the desktop file's localised Name,
// else the WM_CLASS class. The process id is the window's.
ForegroundApp identify_application(const WindowIdentity& window, const DesktopIndex& index);

}  // namespace kelvora::tracker::linux_desktop
