#include "link/secret_store.hpp"

#include <libsecret/secret.h>

#include <string>

#include "common/gobject_handle.hpp"
#include "common/timings.hpp"
#include "link/file_store.hpp"

namespace kelvora::link {
namespace {

const SecretSchema* schema() {
  static const SecretSchema s = {
      SECRET_SCHEMA_NAME.data(),
      SECRET_SCHEMA_NONE,
      {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &s;
}

// Owns the GError a libsecret call may set.
class ErrorSlot {
 public:
  GError** out() { return &raw_; }
  bool failed() const { return raw_ != nullptr; }
  // The store's own words for the failure.
  std::string message() const {
    return raw_ && raw_->message ? raw_->message : "the secret store failed";
  }
  ~ErrorSlot() { g_clear_error(&raw_); }

 private:
  GError* raw_ = nullptr;
};

}  // namespace

namespace {

// Asks the bus itself, so that an installed but stopped service is not
// started by the question (starting it may prompt for a new keyring).
bool secret_service_running() {
  ErrorSlot error;
  common::GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!bus || error.failed()) return false;
  ErrorSlot call_error;
  common::VariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START,
      static_cast<int>(common::SECRET_SERVICE_CALL_TIMEOUT.count()), nullptr, call_error.out()));
  if (!reply || call_error.failed()) return false;
  gboolean owned = FALSE;
  g_variant_get(reply.get(), "(b)", &owned);
  return owned;
}

}  // namespace

bool secret_service_answers() {
  if (!secret_service_running()) return false;
  ErrorSlot error;
  common::GObjectPtr<SecretService> service(
      secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error.out()));
  if (!service || error.failed()) return false;
  ErrorSlot alias_error;
  common::GObjectPtr<SecretCollection> collection(
      secret_collection_for_alias_sync(service.get(), SECRET_COLLECTION_DEFAULT,
                                       SECRET_COLLECTION_NONE, nullptr, alias_error.out()));
  return collection && !alias_error.failed() && !secret_collection_get_locked(collection.get());
}

std::optional<std::string> SecretStore::get(const std::string& key) {
  if (!is_valid_store_key(key)) return std::nullopt;
  ErrorSlot error;
  common::Handle<gchar, secret_password_free> value(
      secret_password_lookup_sync(schema(), nullptr, error.out(), "key", key.c_str(), nullptr));
  if (error.failed() || !value) return std::nullopt;
  return std::string(value.get());
}

common::Result<void> SecretStore::set(const std::string& key, const std::string& value) {
  if (!is_valid_store_key(key)) return refused_store_key();
  if (value.find('\0') != std::string::npos)
    return common::failure("the secret store takes no NUL in a value");
  ErrorSlot error;
  const std::string label = "Kelvora " + key;
  const gboolean stored =
      secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                                 nullptr, error.out(), "key", key.c_str(), nullptr);
  if (!stored || error.failed()) return common::failure(error.message());
  return {};
}

common::Result<void> SecretStore::remove(const std::string& key) {
  if (!is_valid_store_key(key)) return refused_store_key();
  ErrorSlot error;
  secret_password_clear_sync(schema(), nullptr, error.out(), "key", key.c_str(), nullptr);
  // No error but a false answer means there was nothing to remove.
  if (error.failed()) return common::failure(error.message());
  return {};
}

}  // namespace kelvora::link
