#include "shell/linux/bus_object.hpp"

#include <exception>

#include "common/diag.hpp"

namespace kelvora::shell::linux_host {

common::Result<unsigned> export_object(GDBusConnection* connection, const std::string& path,
                                       const char* xml, const GDBusInterfaceVTable* vtable,
                                       void* self) {
  if (connection == nullptr) return common::failure("no D-Bus connection");
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(xml, &error);
  if (!node || node->interfaces == nullptr || node->interfaces[0] == nullptr) {
    return common::failure("bad interface description: " +
                           std::string(error ? error->message : "no interface"));
  }
  const unsigned id = g_dbus_connection_register_object(
      connection, path.c_str(), node->interfaces[0], vtable, self, nullptr, &error);
  if (id == 0) return common::failure(error ? error->message : "could not export " + path);
  return id;
}

void answer_invalid_args(GDBusMethodInvocation* call, const std::string& message) {
  g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.InvalidArgs",
                                             message.c_str());
}

void answer_not_supported(GDBusMethodInvocation* call, const std::string& message) {
  g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.NotSupported",
                                             message.c_str());
}

void answer_limits_exceeded(GDBusMethodInvocation* call, const std::string& message) {
  g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.LimitsExceeded",
                                             message.c_str());
}

void run_action(const std::function<void()>& action) {
  if (!action) return;
  try {
    action();
  } catch (const std::exception& failed) {
    common::diag_error(common::DiagCategory::tray,
                       std::string("a tray action failed: ") + failed.what());
  } catch (...) {
    common::diag_error(common::DiagCategory::tray, "a tray action failed");
  }
}

}  // namespace kelvora::shell::linux_host
