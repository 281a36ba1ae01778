// A Secret Service that is installed but not running (run through
// with_stopped_keyring.sh): asking must not start it, because a fresh start
// raises a password prompt that would block the engine thread, so the
// sign-in session goes to the file store. A bus where no Secret Service is
// installed at all answers the same "no owner" and takes the same path.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/gobject_handle.hpp"
#include "link/auth_store.hpp"
#include "link/file_store.hpp"
#include "link/secret_store.hpp"
#include "link/stores.hpp"
#include "opened_stores.hpp"

namespace kelvora::link {
namespace {

bool secrets_name_owned() {
  common::GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return false;
  common::VariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr));
  gboolean owned = FALSE;
  if (reply) g_variant_get(reply.get(), "(b)", &owned);
  return owned;
}

TEST(AuthStoreWithAStoppedKeyring, DoesNotStartTheServiceAndUsesTheFileStore) {
  ASSERT_TRUE(std::getenv("DBUS_SESSION_BUS_ADDRESS")) << "run through with_stopped_keyring.sh";
  ASSERT_FALSE(secrets_name_owned());
  EXPECT_FALSE(secret_service_answers());
  auto store = open_auth_store();
  EXPECT_TRUE(dynamic_cast<FileStore*>(&testing::chosen_store(*store)));
  EXPECT_FALSE(secrets_name_owned()) << "the question started the Secret Service";
}

}  // namespace
}  // namespace kelvora::link
