#pragma once
// The front window as a desktop shell reports it to us over D-Bus (our KWin
// script, our GNOME Shell extension): texts that may be empty, and a
// process id as text.
#include <optional>
#include <string>

#include "tracker/linux/window_identity.hpp"

namespace kelvora::tracker::linux_desktop {

struct WindowReport {
  std::string gtk_application_id = {};
  std::string app_id = {};  // a desktop-file name or sandboxed app id
  std::string wm_instance = {};
  std::string wm_class = {};
  std::string pid = {};  // decimal; "" or "0" when unknown
};

// None when the report names no window at all; every text sanitised to UTF-8.
std::optional<WindowIdentity> identity_of(const WindowReport& report);

}  // namespace kelvora::tracker::linux_desktop
