// Calls to the tray's menu as any program on the session bus may make
// them: the input picks a com.canonical.dbusmenu method and is read as its
// arguments (GVariant's serialised form, any bytes), which go over a real
// private bus (a dbus-daemon started once) from a second connection to the
// exported DbusMenu. Properties: every call is answered, with a value or a
// D-Bus error (or refused by the caller's side, when the arguments cannot
// go over the bus), and never by a time-out; no answer is larger than a host's
// few items need; the connection of the menu stays open.
#include <gio/gio.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "property_check.hpp"
#include "shell/linux/dbus_menu.hpp"

using namespace kelvora;
using namespace kelvora::shell::linux_host;
using kelvora::fuzz::hex;

namespace {

constexpr const char* MENU_PATH = "/Menu";
// An answer about the menu's three items, or naming the up to 256 unknown
// ids of a call, stays below this.
constexpr gsize MAX_ANSWER_BYTES = 4 * 1024;

struct Method {
  const char* name;
  const char* arguments;
};
constexpr Method METHODS[] = {
    {"GetLayout", "(iias)"},      {"GetGroupProperties", "(aias)"}, {"GetProperty", "(is)"},
    {"Event", "(isvu)"},          {"EventGroup", "(a(isvu))"},      {"AboutToShow", "(i)"},
    {"AboutToShowGroup", "(ai)"},
};

GDBusConnection* connect(const char* address) {
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  FUZZ_CHECK(connection != nullptr, error ? error->message : "no connection");
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  return connection;
}

struct Bus {
  GTestDBus* daemon = g_test_dbus_new(G_TEST_DBUS_NONE);
  GDBusConnection* menu_side = nullptr;
  GDBusConnection* caller = nullptr;
  std::unique_ptr<DbusMenu> menu;
  int clicks = 0;

  Bus() {
    g_test_dbus_up(daemon);
    menu_side = connect(g_test_dbus_get_bus_address(daemon));
    caller = connect(g_test_dbus_get_bus_address(daemon));
    auto exported = DbusMenu::export_menu(
        menu_side, MENU_PATH,
        {{"Open Kelvora", [this] { ++clicks; }}, {"Quit", [this] { ++clicks; }}});
    FUZZ_CHECK(exported, "the menu was not exported");
    menu = std::move(*exported);
  }
};

struct Pending {
  bool done = false;
  GVariant* answer = nullptr;
  GError* error = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 256 * 1024) return 0;
  static Bus& bus = *new Bus;
  const Method& method = METHODS[data[0] % std::size(METHODS)];
  GBytes* bytes = g_bytes_new(data + 1, size - 1);
  GVariant* untrusted =
      g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE(method.arguments), bytes, FALSE));
  g_bytes_unref(bytes);
  GVariant* arguments = g_variant_get_normal_form(untrusted);
  g_variant_unref(untrusted);

  Pending pending;
  g_dbus_connection_call(
      bus.caller, g_dbus_connection_get_unique_name(bus.menu_side), MENU_PATH, DBUS_MENU_INTERFACE,
      method.name, arguments, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto& pending = *static_cast<Pending*>(data);
        pending.answer =
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &pending.error);
        pending.done = true;
      },
      &pending);
  while (!pending.done) g_main_context_iteration(nullptr, TRUE);
  // Clicks run once their answers have left.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }

  const std::string input =
      hex(std::string_view(reinterpret_cast<const char*>(data), size).substr(0, 64));
  if (pending.error) {
    FUZZ_CHECK(!g_error_matches(pending.error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT),
               std::string(method.name) + " timed out: " + input);
    g_error_free(pending.error);
  } else {
    const gsize answer_size = g_variant_get_size(pending.answer);
    FUZZ_CHECK(
        answer_size <= MAX_ANSWER_BYTES,
        std::string(method.name) + " answered " + std::to_string(answer_size) + " bytes: " + input);
    g_variant_unref(pending.answer);
  }
  FUZZ_CHECK(!g_dbus_connection_is_closed(bus.menu_side), "the menu's connection closed");
  return 0;
}
