#pragma once
// Waiting for GSettings writes with a limit of our own. g_settings_sync()
// waits for dconf's writer service to confirm every change, with no limit
// but D-Bus's default 25 s: a writer that is slow to start or busy (a loaded
// machine at login) would hold up the thread that waits. The write itself
// goes on in the backend's own thread whether or not it was waited for.
#include <chrono>

namespace kelvora::tracker::linux_desktop {

// How long turning tracking on or unlinking waits for the shell's settings.
inline constexpr std::chrono::milliseconds SETTINGS_WRITE_WAIT{2000};

// Whether the settings written so far were confirmed within `limit`.
bool settings_written_within(std::chrono::milliseconds limit);

}  // namespace kelvora::tracker::linux_desktop
