#include "shell/run.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "common/diag.hpp"
#include "common/gobject_handle.hpp"
#include "common/timings.hpp"
#include "session/engine.hpp"
#include "shell/commands.hpp"
#include "shell/config.hpp"
#include "shell/device_info.hpp"
#include "shell/launch_args.hpp"
#include "shell/login_item.hpp"
#include "shell/main_thread_bridge.hpp"
#include "shell/tray.hpp"
#include "shell/window_process.hpp"
#include "shell/window_program.hpp"
#include "tracker/linux/atspi/accessibility_switch.hpp"
#include "tracker/linux/desktop_sources.hpp"
#include "tracker/linux/gnome/gnome_front_window.hpp"
#include "tracker/tracker.hpp"
#include "tracker/tracking_commands.hpp"

namespace kelvora::shell {
namespace {

// The state registry of the running program: created once by run() and
// alive until the process ends. Destroyed, its members go in reverse order:
// the tray, then the engine thread (which closes the host bridge before it
// joins, so a host call waiting for this thread cannot hold it up), then
// the window process and the command table the bridge dispatched to.
struct Shell {
  CoreHooks* hooks = nullptr;
  bool start_hidden = false;
  std::unique_ptr<LoginItem> login_item;
  std::unique_ptr<tracker::Tracker> tracker;
  std::unique_ptr<DeviceInfoSource> device_info;
  std::unique_ptr<CommandTable> commands;
  common::GObjectPtr<GApplication> app;
  std::unique_ptr<WindowProcess> window;  // made at the first showing
  std::shared_ptr<MainThreadBridge> host_bridge;
  std::unique_ptr<session::Engine> engine;
  std::unique_ptr<Tray> tray;
  bool loop_ready = false;
  bool told_no_tray_host = false;
  // The desktop's activation token for this start, for its first showing.
  std::string start_token;
};

// The name of the action by which a second start asks the running copy to
// show its window; its parameter is the second start's activation token.
constexpr const char* PRESENT_ACTION = "present";

[[noreturn]] void end_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(code);  // at once: no engine thread, sampler or web view is waited for
}

[[noreturn]] void fail(std::string_view message, std::string_view error) {
  common::diag_error(common::DiagCategory::program,
                     std::string(message) + ": " + std::string(error));
  end_process(1);
}

// A hidden window comes back only through the tray: without a tray host
// showing it, a close minimises instead, and the user is told once why.
bool tray_can_bring_back(Shell& shell) {
  if (shell.tray && shell.tray->host_present()) return true;
  if (!shell.told_no_tray_host) {
    shell.told_no_tray_host = true;
    common::diag_warning(
        common::DiagCategory::tray,
        "no tray shows Kelvora's icon on this desktop (no org.kde.StatusNotifierWatcher "
        "on the session bus took it), so closing the window minimises it instead of hiding it");
  }
  return false;
}

void set_engine_visible(Shell& shell, bool visible) {
  if (shell.engine) shell.engine->set_visible(visible);
}

// The window is hidden by ending its process.
void hide_main_window(Shell& shell) {
  if (!shell.window || !shell.window->running()) return;
  shell.window->end();
  set_engine_visible(shell, false);
}

void on_close_requested(Shell& shell) {
  if (tray_can_bring_back(shell)) {
    hide_main_window(shell);
  } else {
    shell.window->minimise();
  }
}

// The window process, made at the first showing: the window program is
// looked up beside this executable.
WindowProcess* window_process(Shell& shell) {
  if (shell.window) return shell.window.get();
  std::string name =
      shell.hooks ? shell.hooks->window_program() : std::string(config::WINDOW_PROGRAM);
  common::Result<std::filesystem::path> program =
      find_window_program(running_executable_path().value_or(""), name);
  if (!program) {
    common::diag_error(common::DiagCategory::window,
                       "cannot show the window: " + program.error().message);
    return nullptr;
  }
  WindowProcess::Events events;
  events.action = [&shell](const std::string& action) {
    if (shell.engine) shell.engine->post_action(action);
  };
  events.close_requested = [&shell] { on_close_requested(shell); };
  // Crashed or killed: the window is hidden, and the next showing starts a new one.
  events.ended = [&shell] { set_engine_visible(shell, false); };
  shell.window = std::make_unique<WindowProcess>(program->string(), std::move(events), shell.hooks);
  return shell.window.get();
}

// The window says itself when no tray could bring it back once closed. At
// the first start the tray comes after the window: it says nothing until
// the tray is made and its host had time to answer.
void tell_window_about_tray(Shell& shell) {
  if (!shell.tray || !shell.window || !shell.window->running()) return;
  shell.window->tell_tray(shell.tray->host_present());
}

gboolean on_tray_settled(gpointer data) {
  tell_window_about_tray(*static_cast<Shell*>(data));
  return G_SOURCE_REMOVE;
}

// Shows the window (starting its process with the latest tree) or brings the
// shown one to the front with the focus, with `token`, the desktop's leave
// to do so for the request at hand. A failure is said and otherwise ignored.
void show_main_window(Shell& shell, const std::string& token) {
  WindowProcess* window = window_process(shell);
  if (window == nullptr) return;
  if (!window->running()) {
    common::Result<void> started = window->start(shell.engine ? shell.engine->current_tree() : "");
    if (!started) {
      common::diag_error(common::DiagCategory::window,
                         "cannot show the window: " + started.error().message);
      return;
    }
    set_engine_visible(shell, true);
    tell_window_about_tray(shell);
    if (token.empty()) return;  // a new window shows and takes the focus by itself
  }
  window->present(token);
}

// The activation token a desktop or launcher gave this start, taken out of
// the environment so that nothing started later inherits it.
std::string take_start_token() {
  std::string token;
  for (const char* name : WindowProcess::ACTIVATION_VARIABLES) {
    const char* value = g_getenv(name);
    if (token.empty() && value != nullptr) token = value;
    g_unsetenv(name);
  }
  return token.size() <= config::MAX_ACTIVATION_TOKEN_BYTES ? token : std::string();
}

void on_present_action(GSimpleAction*, GVariant* parameter, gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  const char* token = parameter != nullptr ? g_variant_get_string(parameter, nullptr) : "";
  show_main_window(shell, std::string_view(token).size() <= config::MAX_ACTIVATION_TOKEN_BYTES
                              ? std::string(token)
                              : std::string());
}

// A second start: the running copy shows its window with this start's
// token, and this one ends.
[[noreturn]] void hand_over_to_running_copy(Shell& shell) {
  GActionGroup* running = G_ACTION_GROUP(shell.app.get());
  if (g_action_group_has_action(running, PRESENT_ACTION)) {
    g_action_group_activate_action(running, PRESENT_ACTION,
                                   g_variant_new_string(shell.start_token.c_str()));
  } else {
    g_application_activate(shell.app.get());  // a copy of a version before the action
  }
  if (GDBusConnection* bus = g_application_get_dbus_connection(shell.app.get())) {
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  }
  end_process(0);
}

void quit(Shell& shell) { g_application_quit(shell.app.get()); }

// The login item starts the running executable with "--hidden".
void register_login_item(Shell& shell) {
  LoginItemSettings settings;
  settings.name = std::string(config::PRODUCT_NAME);
  settings.executable = running_executable_path().value_or("");
  settings.arguments = {std::string(config::HIDDEN_ARGUMENT)};
  shell.login_item = make_platform_login_item(settings);
}

// The host commands, one table for the web page's bridge and the engine thread.
void register_commands(Shell& shell) {
  shell.device_info = make_platform_device_info();
  CommandTargets targets;
  tracker::Tracker& tracker = *shell.tracker;
  targets.start_tracking = [&tracker] {
    // Every outcome answers null; the platform is made only when tracking was off.
    tracker::start_tracking(tracker, tracker::linux_desktop::make_desktop_sources);
  };
  targets.stop_tracking = [&tracker] { tracker::stop_tracking(tracker); };
  targets.unlinked = tracker::linux_desktop::disable_gnome_extension;
  targets.drain_samples = [&tracker] { return tracker::drain_samples(tracker); };
  targets.tracking_notice = [&tracker] { return tracker::tracking_notice(tracker); };
  targets.device_info = [&shell] { return shell.device_info->read(); };
  targets.login_item = shell.login_item.get();
  tracker::linux_desktop::follow_accessibility_switch();
  targets.accessibility_enabled = tracker::linux_desktop::accessibility_enabled;
  targets.turn_on_accessibility = tracker::linux_desktop::turn_on_accessibility;
  // The page lives in the window process, which answers its page_ready
  // itself and hands its actions over the channel.
  targets.page_ready = [] {};
  targets.page_action = [&shell](const std::string& action) {
    if (shell.engine) shell.engine->post_action(action);
  };
  shell.commands = std::make_unique<CommandTable>(std::move(targets));
}

// Makes the tray; a tray that cannot be made ends the program with the reason.
void setup(Shell& shell) {
  TrayActions actions{[&shell] { show_main_window(shell, shell.tray->take_activation_token()); },
                      [&shell] { quit(shell); }, [&shell] { tell_window_about_tray(shell); }};
  auto tray = make_platform_tray(std::move(actions));
  if (!tray) fail("error while setting up Kelvora", tray.error().message);
  shell.tray = std::move(*tray);
  g_timeout_add_seconds(static_cast<unsigned>(common::TRAY_HOST_PATIENCE.count()), &on_tray_settled,
                        &shell);
}

void start_engine_thread(Shell& shell) {
  shell.host_bridge = std::make_shared<MainThreadBridge>(
      [&shell](std::string_view name, const Json& args) {
        return shell.commands->dispatch(name, args);
      },
      CommandTable::runs_on_any_thread);
  shell.engine = session::start_engine(
      shell.host_bridge,
      [&shell](const std::string& tree) {
        shell.host_bridge->post([&shell, tree] {
          if (shell.window) shell.window->draw(tree);
        });
      },
      !shell.start_hidden, shell.tracker->buffer);
}

// The first activation, once the loop runs: on a shown start the window
// process first (its start-up overlaps the engine's), then the engine
// thread, then the tray. Every later activation is a second start of the
// program while this one runs: it shows the window.
void on_activate(GApplication*, gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  if (shell.loop_ready) {
    show_main_window(shell, {});
    return;
  }
  shell.loop_ready = true;
  if (!shell.start_hidden) show_main_window(shell, std::exchange(shell.start_token, {}));
  start_engine_thread(shell);
  setup(shell);
}

void on_startup(GApplication* app, gpointer) {
  // A menu-bar program lives on without a visible window.
  g_application_hold(app);
}

// Builds the application from the configuration, or says why it cannot.
common::Result<void> build(Shell& shell) {
  namespace desktop = tracker::linux_desktop;
  if (const common::Result<void> usable =
          desktop::check_desktop(desktop::settings_from_environment());
      !usable) {
    return usable;
  }
  g_set_prgname(std::string(config::TRAY_ID).c_str());
  g_set_application_name(std::string(config::PRODUCT_NAME).c_str());
  shell.app.reset(
      g_application_new(std::string(config::IDENTIFIER).c_str(), G_APPLICATION_DEFAULT_FLAGS));
  g_signal_connect(shell.app.get(), "startup", G_CALLBACK(on_startup), &shell);
  g_signal_connect(shell.app.get(), "activate", G_CALLBACK(on_activate), &shell);
  common::GObjectPtr<GSimpleAction> present(
      g_simple_action_new(PRESENT_ACTION, G_VARIANT_TYPE_STRING));
  g_signal_connect(present.get(), "activate", G_CALLBACK(on_present_action), &shell);
  g_action_map_add_action(G_ACTION_MAP(shell.app.get()), G_ACTION(present.get()));
  // One instance per user: a second start hands over to the first and ends.
  g_autoptr(GError) error = nullptr;
  if (!g_application_register(shell.app.get(), nullptr, &error)) {
    return common::failure(error ? error->message : "could not register the application");
  }
  return {};
}

}  // namespace

void run(int argc, char** argv, CoreHooks* hooks) {
  // Lives until the process ends; never destroyed (see end_process).
  auto owned = std::make_unique<Shell>();
  Shell& shell = *owned;
  shell.hooks = hooks;
  shell.start_hidden = has_hidden_argument(argc, argv);
  shell.start_token = take_start_token();

  // Before the loop: what the commands need, then the command table.
  register_login_item(shell);
  shell.tracker = std::make_unique<tracker::Tracker>();
  register_commands(shell);
  // The window process, the engine thread and the tray come in on_activate.

  common::Result<void> built = build(shell);
  if (!built) fail("error while building Kelvora", built.error().message);
  // A copy runs already: a start meant to stay hidden leaves it as it is.
  if (g_application_get_is_remote(shell.app.get())) {
    if (shell.start_hidden) end_process(0);
    hand_over_to_running_copy(shell);
  }

  // GApplication would parse the arguments itself: it gets none, since the
  // host's only argument is read above and all others are ignored.
  char* program[] = {argc > 0 ? argv[0] : nullptr, nullptr};
  int status = g_application_run(shell.app.get(), argc > 0 ? 1 : 0, program);
  end_process(status);
}

}  // namespace kelvora::shell
