#include "tracker/linux/gnome/gnome_front_window.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/gobject_handle.hpp"
#include "tracker/linux/gnome/gnome_extension.hpp"
#include "tracker/linux/gnome/settings_write.hpp"
#include "tracker/linux/kwin/kwin_script.hpp"
#include "tracker/linux/say_once.hpp"
#include "tracker/linux/window_report.hpp"

namespace kelvora::tracker::linux_desktop {
namespace {

constexpr const char* SHELL_SCHEMA = "org.gnome.shell";
constexpr const char* ENABLED_KEY = "enabled-extensions";
constexpr const char* ALL_OFF_KEY = "disable-user-extensions";

constexpr const char* AFTER_LOGIN =
    "To record the app in front, log out and in once: GNOME loads Kelvora's extension at login.";

// Whether the shell's settings schema is installed and has `key` (GSettings
// aborts on an unknown schema or key).
bool shell_schema_has(const char* key) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema =
      source ? g_settings_schema_source_lookup(source, SHELL_SCHEMA, TRUE) : nullptr;
  if (!schema) return false;
  const bool has = g_settings_schema_has_key(schema, key);
  g_settings_schema_unref(schema);
  return has;
}

std::optional<int> running_shell_major(SessionBus& bus) {
  const common::VariantPtr reply =
      bus.call(GNOME_SHELL_SERVICE, "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get",
               g_variant_new("(ss)", "org.gnome.Shell", "ShellVersion"), G_VARIANT_TYPE("(v)"));
  if (!reply) return std::nullopt;
  GVariant* boxed = nullptr;
  g_variant_get(reply.get(), "(v)", &boxed);
  const common::VariantPtr value(boxed);
  if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)) return std::nullopt;
  return shell_major_version(g_variant_get_string(value.get(), nullptr));
}

// Waits a little for a change to the shell's settings to be confirmed; one
// not confirmed by then is still on its way, and is said.
void wait_for_the_settings_service(const std::string& change) {
  if (settings_written_within(SETTINGS_WRITE_WAIT)) return;
  say_once("GNOME's settings service has not confirmed " + change + " within " +
           std::to_string(SETTINGS_WRITE_WAIT.count()) + " ms; the write goes on without waiting");
}

// Adds our extension to the shell's enabled-extensions list.
common::Result<void> enable_extension() {
  if (!shell_schema_has(ENABLED_KEY))
    return common::failure(
        "GNOME Shell's settings schema with its list of enabled extensions is not installed");
  const common::GObjectPtr<GSettings> settings(g_settings_new(SHELL_SCHEMA));
  gchar** enabled = g_settings_get_strv(settings.get(), ENABLED_KEY);
  std::vector<const gchar*> list;
  bool present = false;
  for (gchar** each = enabled; *each; ++each) {
    present = present || GNOME_EXTENSION_UUID == *each;
    list.push_back(*each);
  }
  const std::string uuid(GNOME_EXTENSION_UUID);
  list.push_back(uuid.c_str());
  list.push_back(nullptr);
  const bool written = present || g_settings_set_strv(settings.get(), ENABLED_KEY, list.data());
  g_strfreev(enabled);
  if (!written) return common::failure("the list of enabled extensions cannot be changed");
  if (!present) wait_for_the_settings_service("the extension on the list of enabled extensions");
  return {};
}

// The user's own switch for all extensions (GNOME's Extensions app): left
// as it is; while it is off no login loads ours either.
bool user_extensions_off() {
  if (!shell_schema_has(ALL_OFF_KEY)) return false;
  const common::GObjectPtr<GSettings> settings(g_settings_new(SHELL_SCHEMA));
  return g_settings_get_boolean(settings.get(), ALL_OFF_KEY);
}

// The file this process runs: the only one the extension answers.
std::filesystem::path running_program() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program;
}

// Installs and enables the extension; the line shown until it answers.
std::string set_up_extension(SessionBus& bus, const std::filesystem::path& data_home) {
  common::Result<void> set_up =
      install_gnome_extension(data_home, running_shell_major(bus).value_or(43), running_program());
  if (set_up) set_up = enable_extension();
  if (!set_up) {
    const std::string& problem = set_up.error().message;
    say_once("the GNOME Shell extension could not be set up: " + problem);
    return "Kelvora's GNOME Shell extension could not be set up (" + problem +
           "), so the app in front is not recorded.";
  }
  if (user_extensions_off()) {
    say_once(
        "GNOME Shell extensions are turned off (disable-user-extensions), so the Kelvora "
        "extension does not load: turn them on, then log out and in once");
    return "To record the app in front, turn GNOME Shell extensions on, then log out and in once.";
  }
  say_once(
      "GNOME Shell loads the Kelvora extension at the next login: log out and in once so that "
      "samples name the app in front");
  return AFTER_LOGIN;
}

// The extension's answer to Get as a report; none when it did not answer.
// An extension loaded before an update (until the next login) still adds
// the title, which is not read.
std::optional<WindowReport> ask_extension(SessionBus& bus) {
  const common::VariantPtr reply = bus.call(GNOME_SHELL_SERVICE, FRONT_WINDOW_PATH,
                                            FRONT_WINDOW_INTERFACE, "Get", nullptr, nullptr);
  if (!reply) return std::nullopt;
  const gchar *gtk_id = nullptr, *sandboxed_id = nullptr, *wm_class = nullptr, *title = nullptr;
  guint32 pid = 0;
  if (g_variant_is_of_type(reply.get(), G_VARIANT_TYPE("(sssu)"))) {
    g_variant_get(reply.get(), "(&s&s&su)", &gtk_id, &sandboxed_id, &wm_class, &pid);
  } else if (g_variant_is_of_type(reply.get(), G_VARIANT_TYPE("(ssssu)"))) {
    g_variant_get(reply.get(), "(&s&s&s&su)", &gtk_id, &sandboxed_id, &wm_class, &title, &pid);
  } else {
    return std::nullopt;
  }
  return WindowReport{.gtk_application_id = gtk_id,
                      .app_id = sandboxed_id,
                      .wm_class = wm_class,
                      .pid = pid ? std::to_string(pid) : ""};
}

}  // namespace

GnomeFrontWindow::GnomeFrontWindow(std::shared_ptr<SessionBus> bus,
                                   std::shared_ptr<ApplicationLookup> lookup,
                                   std::string until_answered)
    : bus_(std::move(bus)),
      lookup_(std::move(lookup)),
      until_answered_(std::move(until_answered)) {}

GnomeFrontWindow::~GnomeFrontWindow() = default;

std::optional<std::string> GnomeFrontWindow::missing() {
  if (answered_) return std::nullopt;
  return until_answered_;
}

void GnomeFrontWindow::on_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                  const gchar*, GVariant*, gpointer self) {
  static_cast<GnomeFrontWindow*>(self)->changed_ = true;
}

std::optional<ForegroundApp> GnomeFrontWindow::ask() {
  const std::optional<WindowReport> report = ask_extension(*bus_);
  answered_ = static_cast<bool>(report);
  if (!report) return std::nullopt;
  const std::optional<WindowIdentity> identity = identity_of(*report);
  if (!identity) return std::nullopt;
  return lookup_->identify(*identity);
}

std::optional<ForegroundApp> GnomeFrontWindow::frontmost_app() {
  // The extension's Changed, and a new shell (a restart), which knows
  // nothing of this reader: either way it is asked again.
  if (!changes_)
    changes_ = std::make_unique<ServiceSignals>(
        bus_, SignalOf{GNOME_SHELL_SERVICE, FRONT_WINDOW_INTERFACE, "Changed", FRONT_WINDOW_PATH},
        &GnomeFrontWindow::on_changed, &GnomeFrontWindow::on_changed, this);
  changes_->dispatch();
  // Asked again after each Changed, and every tick while unanswered (the
  // extension loads at the next login).
  if (changed_ || !answered_) {
    changed_ = false;
    front_ = ask();
  }
  return front_;
}

bool gnome_extension_running(SessionBus& bus) { return static_cast<bool>(ask_extension(bus)); }

void disable_gnome_extension() {
  if (!shell_schema_has(ENABLED_KEY)) return;
  const common::GObjectPtr<GSettings> settings(g_settings_new(SHELL_SCHEMA));
  gchar** enabled = g_settings_get_strv(settings.get(), ENABLED_KEY);
  std::vector<const gchar*> kept;
  for (gchar** each = enabled; *each; ++each)
    if (GNOME_EXTENSION_UUID != *each) kept.push_back(*each);
  const bool listed = kept.size() != g_strv_length(enabled);
  kept.push_back(nullptr);
  if (listed) g_settings_set_strv(settings.get(), ENABLED_KEY, kept.data());
  g_strfreev(enabled);
  if (listed)
    wait_for_the_settings_service("the extension taken off the list of enabled extensions");
}

std::shared_ptr<FrontWindowSource> make_gnome_front_window(
    const std::shared_ptr<SessionBus>& bus, std::shared_ptr<ApplicationLookup> lookup,
    const std::filesystem::path& data_home) {
  std::string until_answered =
      gnome_extension_running(*bus) ? AFTER_LOGIN : set_up_extension(*bus, data_home);
  return std::make_shared<GnomeFrontWindow>(bus, std::move(lookup), std::move(until_answered));
}

}  // namespace kelvora::tracker::linux_desktop
