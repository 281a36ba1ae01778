#pragma once
// The engine's two wrappers of the login-item commands. Neither ever fails.
#include <optional>
#include <string>

#include "common/host_bridge.hpp"

namespace kelvora::session {

// is_enabled; false on any failure or any answer other than JSON true.
bool isAutostartEnabled(common::HostBridge& host);

// enable (on) or disable; a failure is written to the diagnostic log with
// the label "autostart" and dropped.
void setAutostart(common::HostBridge& host, bool on);

// login_item_hint: the line for desktops that open no login items; none
// elsewhere and on any failure.
std::optional<std::string> autostart_hint(common::HostBridge& host);

}  // namespace kelvora::session
