#include "tracker/linux/kwin/kwin_front_window.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "common/replace_file.hpp"
#include "common/timings.hpp"
#include "tracker/linux/kwin/kwin_script.hpp"
#include "tracker/linux/say_once.hpp"
#include "tracker/linux/window_report.hpp"

namespace kelvora::tracker::linux_desktop {
namespace {

constexpr const char* INTROSPECTION = R"xml(<node>
  <interface name="app.kelvora.FrontWindow">
    <method name="Update">
      <arg direction="in" type="s" name="resource_class"/>
      <arg direction="in" type="s" name="desktop_file_name"/>
      <arg direction="in" type="s" name="pid"/>
    </method>
  </interface>
</node>)xml";

constexpr const char* SCRIPTING_PATH = "/Scripting";
constexpr const char* SCRIPTING_INTERFACE = "org.kde.kwin.Scripting";

// "kelvora-front-window-1_42" for ":1.42": one script per sampler, so that
// an ending sampler never unloads the script of the one after it.
std::string script_name_for(std::string unique_name) {
  std::replace(unique_name.begin(), unique_name.end(), '.', '_');
  unique_name.erase(std::remove(unique_name.begin(), unique_name.end(), ':'), unique_name.end());
  return "kelvora-front-window-" + unique_name;
}

}  // namespace

KWinFrontWindow::KWinFrontWindow(std::shared_ptr<SessionBus> bus,
                                 std::shared_ptr<ApplicationLookup> lookup,
                                 std::filesystem::path runtime_dir)
    : bus_(std::move(bus)),
      lookup_(std::move(lookup)),
      runtime_dir_(std::move(runtime_dir)),
      script_name_(script_name_for(bus_->unique_name())) {}

KWinFrontWindow::~KWinFrontWindow() {
  if (loaded_) unload_script();
  if (registration_) g_dbus_connection_unregister_object(bus_->connection(), registration_);
  if (context_) g_main_context_unref(context_);
}

std::optional<ForegroundApp> KWinFrontWindow::frontmost_app() {
  if (!started_) {
    started_ = true;
    failed_ = !start();
    if (failed_) return std::nullopt;
    wait_for_first_report();
  }
  if (!context_) return std::nullopt;
  while (g_main_context_iteration(context_, FALSE)) {
  }
  if (!front_) return std::nullopt;
  return lookup_->identify(*front_);
}

void KWinFrontWindow::wait_for_first_report() {
  // The script reports once as it starts, just after run() has answered.
  bool timed_out = false;
  GSource* timeout =
      g_timeout_source_new(static_cast<guint>(common::KWIN_FIRST_REPORT_WAIT.count()));
  g_source_set_callback(
      timeout,
      [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &timed_out, nullptr);
  g_source_attach(timeout, context_);
  while (!reported_ && !timed_out) g_main_context_iteration(context_, TRUE);
  g_source_destroy(timeout);
  g_source_unref(timeout);
}

std::optional<std::string> KWinFrontWindow::missing() {
  if (!failed_) return std::nullopt;
  return "KWin did not run Kelvora's script, so the app in front is not recorded.";
}

bool KWinFrontWindow::start() {
  kwin_owner_ = bus_->owner(KWIN_SERVICE);
  const std::optional<std::string> script = kwin_script_for(bus_->unique_name());
  if (!kwin_owner_ || !script || runtime_dir_.empty()) {
    say_once("KWin cannot be asked for the active window");
    return false;
  }
  context_ = g_main_context_new();
  g_main_context_push_thread_default(context_);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(INTROSPECTION, nullptr);
  static const GDBusInterfaceVTable vtable{&KWinFrontWindow::on_method_call, nullptr, nullptr, {}};
  registration_ = g_dbus_connection_register_object(
      bus_->connection(), FRONT_WINDOW_PATH, node->interfaces[0], &vtable, this, nullptr, nullptr);
  g_dbus_node_info_unref(node);
  g_main_context_pop_thread_default(context_);
  if (!registration_) return false;

  const std::filesystem::path folder = runtime_dir_ / "kelvora";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  chmod(folder.c_str(), 0700);
  const std::filesystem::path file = folder / (script_name_ + ".js");
  if (common::replace_file(file, *script, 0600)) {
    say_once("cannot write the KWin script to " + file.string());
    return false;
  }
  const common::Result<void> loaded = load_script(file);
  if (!loaded) say_once("KWin did not run our script: " + loaded.error().message);
  return loaded.ok();
}

common::Result<void> KWinFrontWindow::load_script(const std::filesystem::path& file) {
  // A stale script of the same name would make loadScript answer -1.
  unload_script();
  std::string error;
  const common::VariantPtr loaded = bus_->call(
      KWIN_SERVICE, SCRIPTING_PATH, SCRIPTING_INTERFACE, "loadScript",
      g_variant_new("(ss)", file.c_str(), script_name_.c_str()), G_VARIANT_TYPE("(i)"), &error);
  if (!loaded) return common::failure(error);
  gint32 id = -1;
  g_variant_get(loaded.get(), "(i)", &id);
  if (id < 0) return common::failure("loadScript answered " + std::to_string(id));
  loaded_ = true;
  // KWin 5.27 serves the script at /<id>; later versions also at /Scripting/Script<id>.
  for (const std::string& path :
       {"/" + std::to_string(id), "/Scripting/Script" + std::to_string(id)}) {
    if (bus_->call(KWIN_SERVICE, path.c_str(), "org.kde.kwin.Script", "run", nullptr, nullptr,
                   &error))
      return {};
  }
  return common::failure(error);
}

void KWinFrontWindow::unload_script() {
  bus_->call(KWIN_SERVICE, SCRIPTING_PATH, SCRIPTING_INTERFACE, "unloadScript",
             g_variant_new("(s)", script_name_.c_str()), nullptr);
}

void KWinFrontWindow::on_method_call(GDBusConnection*, const gchar* sender, const gchar*,
                                     const gchar*, const gchar* method, GVariant* parameters,
                                     GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<KWinFrontWindow*>(data);
  if (!sender || !self->kwin_owner_ || *self->kwin_owner_ != sender) {
    g_dbus_method_invocation_return_dbus_error(invocation,
                                               "org.freedesktop.DBus.Error.AccessDenied",
                                               "only KWin reports the active window");
    return;
  }
  if (g_strcmp0(method, "Update") != 0) {
    g_dbus_method_invocation_return_dbus_error(
        invocation, "org.freedesktop.DBus.Error.UnknownMethod", "no such method");
    return;
  }
  const gchar *resource_class = nullptr, *desktop_file = nullptr, *pid = nullptr;
  g_variant_get(parameters, "(&s&s&s)", &resource_class, &desktop_file, &pid);
  self->reported_ = true;
  self->front_ =
      identity_of(WindowReport{.app_id = desktop_file, .wm_class = resource_class, .pid = pid});
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

}  // namespace kelvora::tracker::linux_desktop
