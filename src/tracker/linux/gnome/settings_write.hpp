#pragma once
// Waiting for GSettings writes with a limit of our own. g_settings_sync()
// waits for dconf's writer service to confirm every change, with no limit
// but D-Bus's default 25 s: a writer that is slow to start or busy (a loaded
// machine at login) would hold up the thread that waits. The write itself
// goes on in the backend's own thread whether or not it was waited for.
#include <chrono>

#include "common/timings.hpp"

namespace kelvora::tracker::linux_desktop {

using common::SETTINGS_WRITE_WAIT;

// Whether the settings written so far were confirmed within `limit`.
bool settings_written_within(std::chrono::milliseconds limit);

}  // namespace kelvora::tracker::linux_desktop
