#pragma once
// The engine's wrappers of the desktop's accessibility switch (Linux), through
// which the sampler reads the browser's address. Neither ever fails.
#include <optional>

#include "common/host_bridge.hpp"

namespace kelvora::session {

// accessibility_enabled: true or false; none on any failure or other answer
// (no switch on this desktop).
std::optional<bool> accessibility_state(common::HostBridge& host);

// turn_on_accessibility; a failure is written to the diagnostic log with the
// label "accessibility" and dropped.
void turn_on_accessibility(common::HostBridge& host);

}  // namespace kelvora::session
