#include "tracker/linux/session_bus.hpp"

namespace kelvora::tracker::linux_desktop {

std::shared_ptr<SessionBus> SessionBus::open(const std::string& address) {
  if (address.empty()) return nullptr;
  g_autoptr(GError) error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!connection) return nullptr;
  // The sampler decides when it is done with the bus, never the bus.
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  return std::make_shared<SessionBus>(connection);
}

SessionBus::SessionBus(GDBusConnection* connection) : connection_(connection) {}

std::optional<std::string> SessionBus::owner(const std::string& name) {
  const common::VariantPtr reply =
      call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
           g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(s)"));
  if (!reply) return std::nullopt;
  const gchar* owner = nullptr;
  g_variant_get(reply.get(), "(&s)", &owner);
  return std::string(owner);
}

common::VariantPtr SessionBus::call(const char* destination, const char* path,
                                    const char* interface, const char* method, GVariant* parameters,
                                    const GVariantType* reply_type, std::string* error_text) {
  g_autoptr(GError) error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      connection_.get(), destination, path, interface, method, parameters, reply_type,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, static_cast<int>(SESSION_BUS_CALL_TIMEOUT.count()), nullptr,
      &error);
  if (error && error_text) *error_text = error->message;
  return common::VariantPtr(reply);
}

guint SessionBus::follow_owner(const char* name, GDBusSignalCallback callback, gpointer data) {
  return g_dbus_connection_signal_subscribe(
      connection_.get(), "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
      "/org/freedesktop/DBus", name, G_DBUS_SIGNAL_FLAGS_NONE, callback, data, nullptr);
}

std::string SessionBus::unique_name() const {
  const gchar* name = g_dbus_connection_get_unique_name(connection_.get());
  return name ? name : "";
}

}  // namespace kelvora::tracker::linux_desktop
