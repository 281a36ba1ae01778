#pragma once
// One object exported on a D-Bus connection from the introspection text of
// its interface, and the answers its handlers give: what the tray's item
// and its menu share.
#include <gio/gio.h>

#include <functional>
#include <string>

#include "common/result.hpp"

namespace kelvora::shell::linux_host {

// Exports the one interface that `xml` describes at `path`, its calls
// handled by `vtable` with `self`; answers the registration id for
// g_dbus_connection_unregister_object. GDBus answers calls of methods the
// text does not name, and calls with other argument types, with an error.
common::Result<unsigned> export_object(GDBusConnection* connection, const std::string& path,
                                       const char* xml, const GDBusInterfaceVTable* vtable,
                                       void* self);

// org.freedesktop.DBus.Error.InvalidArgs: a call that names what is not there.
void answer_invalid_args(GDBusMethodInvocation* call, const std::string& message);
// org.freedesktop.DBus.Error.NotSupported: a call this program does not act on.
void answer_not_supported(GDBusMethodInvocation* call, const std::string& message);
// org.freedesktop.DBus.Error.LimitsExceeded: a call that asks for more than is answered.
void answer_limits_exceeded(GDBusMethodInvocation* call, const std::string& message);

// Runs what the user asked for from a bus callback: nothing it throws gets
// into the C code that called.
void run_action(const std::function<void()>& action);

}  // namespace kelvora::shell::linux_host
