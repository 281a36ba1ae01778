#pragma once
// Xlib reports protocol errors (a window that vanished mid-query, an
// unknown property) to one process-wide handler whose default ends the
// process. The sampler's connections register here; their errors are
// swallowed and the failed request reports failure to its caller; a lost
// connection marks that connection broken instead of ending the process.
// Errors of every other connection (the toolkit's) go on to the handlers
// that were installed before.
struct _XDisplay;

namespace kelvora::tracker::linux_desktop {

// Installs the handlers (protocol and connection errors) once. Call it on the thread that runs the
// toolkit (the GTK main thread), outside any of the toolkit's error traps, before the first sampler
// connection exists.
void install_x_error_handler();

// Marks `display` as the sampler's own, or no longer so.
void register_sampler_display(_XDisplay* display);
void unregister_sampler_display(_XDisplay* display);

}  // namespace kelvora::tracker::linux_desktop
