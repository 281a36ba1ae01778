#pragma once
// The engine's two wrappers of the login-item commands. Neither ever fails.
#include "common/host_bridge.hpp"

namespace kelvora::session {

// is_enabled; false on any failure or any answer other than JSON true.
bool isAutostartEnabled(common::HostBridge& host);

// enable (on) or disable; a failure is written to the diagnostic log with
// the label "autostart" and dropped.
void setAutostart(common::HostBridge& host, bool on);

}  // namespace kelvora::session
