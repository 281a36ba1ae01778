#include "tracker/linux/gnome/gnome_extension.hpp"

#include <charconv>
#include <fstream>
#include <sstream>

#include "common/json.hpp"
#include "common/replace_file.hpp"

namespace kelvora::tracker::linux_desktop {
namespace {

constexpr int FIRST_MODULE_VERSION = 45;

// The publisher both formats share, after the lines that name the program
// (PROGRAM, UUID). It answers and signals only a caller whose process runs
// the program's own file, never gives a title, and, when that file is gone
// (the program removed), takes itself off the list of enabled extensions.
constexpr std::string_view PUBLISHER = R"js(
const FRONT_WINDOW_PATH = '/app/kelvora/FrontWindow';
const FRONT_WINDOW_INTERFACE = 'app.kelvora.FrontWindow';
const FRONT_WINDOW_XML = `<node>
  <interface name="app.kelvora.FrontWindow">
    <method name="Get">
      <arg type="s" direction="out" name="gtk_application_id"/>
      <arg type="s" direction="out" name="sandboxed_app_id"/>
      <arg type="s" direction="out" name="wm_class"/>
      <arg type="u" direction="out" name="pid"/>
    </method>
    <signal name="Changed"/>
  </interface>
</node>`;
const BUS = 'org.freedesktop.DBus';
const MAX_READERS = 4;
// The callers Get answered (unique name -> the subscription to its end).
// Kept while the shell runs, across a disable and enable (the lock screen),
// so that the program hears of the window again at once.
const READERS = new Map();

// The file a process runs, as the kernel names it.
function programOf(pid) {
    try {
        return GLib.file_read_link(`/proc/${pid}/exe`).replace(/ \(deleted\)$/, '');
    } catch (e) {
        return null;
    }
}

function takeOffEnabledList() {
    const settings = new Gio.Settings({schema_id: 'org.gnome.shell'});
    const enabled = settings.get_strv('enabled-extensions');
    if (enabled.includes(UUID))
        settings.set_strv('enabled-extensions', enabled.filter(each => each !== UUID));
}

class FrontWindowPublisher {
    front() {
        const window = global.display.focus_window;
        if (!window)
            return ['', '', '', 0];
        const pid = window.get_pid();
        return [window.get_gtk_application_id() || '', window.get_sandboxed_app_id() || '',
            window.get_wm_class() || '', pid > 0 ? pid : 0];
    }

    GetAsync(params, invocation) {
        this._check(invocation.get_sender(), allowed => {
            if (allowed)
                invocation.return_value(new GLib.Variant('(sssu)', this.front()));
            else
                invocation.return_dbus_error('org.freedesktop.DBus.Error.AccessDenied',
                    'only Kelvora may ask');
        });
    }

    // Whether `sender` is the program: its process runs PROGRAM.
    _check(sender, done) {
        if (!this._object || !sender) {
            done(false);
            return;
        }
        if (READERS.has(sender)) {
            done(true);
            return;
        }
        Gio.DBus.session.call(BUS, '/org/freedesktop/DBus', BUS, 'GetConnectionUnixProcessID',
            new GLib.Variant('(s)', [sender]), new GLib.VariantType('(u)'),
            Gio.DBusCallFlags.NONE, -1, null, (connection, result) => {
                let allowed = false;
                try {
                    const [pid] = connection.call_finish(result).deep_unpack();
                    allowed = programOf(pid) === PROGRAM;
                } catch (e) {
                    allowed = false;
                }
                if (allowed && this._object)
                    this._remember(sender);
                done(allowed && this._object !== null);
            });
    }

    // A reader gets the Changed signals until its connection ends.
    _remember(sender) {
        if (READERS.size >= MAX_READERS)
            this._forget(READERS.keys().next().value);
        READERS.set(sender, Gio.DBus.session.signal_subscribe(BUS, BUS, 'NameOwnerChanged',
            '/org/freedesktop/DBus', sender, Gio.DBusSignalFlags.NONE,
            () => this._forget(sender)));
    }

    _forget(sender) {
        const subscription = READERS.get(sender);
        if (subscription === undefined)
            return;
        Gio.DBus.session.signal_unsubscribe(subscription);
        READERS.delete(sender);
    }

    _changed() {
        for (const reader of [...READERS.keys()]) {
            try {
                Gio.DBus.session.emit_signal(reader, FRONT_WINDOW_PATH, FRONT_WINDOW_INTERFACE,
                    'Changed', null);
            } catch (e) {
                this._forget(reader);
            }
        }
    }

    enable() {
        if (!GLib.file_test(PROGRAM, GLib.FileTest.EXISTS)) {
            // Not from inside enable(): the shell is changing its list now.
            this._leaving = GLib.idle_add(GLib.PRIORITY_DEFAULT, () => {
                this._leaving = 0;
                takeOffEnabledList();
                return GLib.SOURCE_REMOVE;
            });
            return;
        }
        this._object = Gio.DBusExportedObject.wrapJSObject(FRONT_WINDOW_XML, this);
        this._object.export(Gio.DBus.session, FRONT_WINDOW_PATH);
        this._focus = global.display.connect('notify::focus-window', () => this._changed());
        this._changed();  // back after a disable: readers ask again
    }

    disable() {
        if (this._leaving)
            GLib.source_remove(this._leaving);
        this._leaving = 0;
        if (!this._object)
            return;
        global.display.disconnect(this._focus);
        this._object.unexport();
        this._object = null;
        this._changed();  // gone: readers hear that nothing is published
    }
}
)js";

constexpr std::string_view LEGACY_HEAD =
    R"js(// Kelvora: publishes the focused window for the Kelvora sampler.
const { Gio, GLib } = imports.gi;
)js";

constexpr std::string_view LEGACY_TAIL = R"js(
function init() {
    return new FrontWindowPublisher();
}
)js";

constexpr std::string_view MODULE_HEAD =
    R"js(// Kelvora: publishes the focused window for the Kelvora sampler.
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';
)js";

constexpr std::string_view MODULE_TAIL = R"js(
export default class KelvoraFrontWindow extends Extension {
    enable() {
        this._publisher = new FrontWindowPublisher();
        this._publisher.enable();
    }

    disable() {
        this._publisher.disable();
        this._publisher = null;
    }
}
)js";

std::string metadata_for(std::string_view versions) {
  std::ostringstream json;
  json << "{\n  \"uuid\": \"" << GNOME_EXTENSION_UUID << "\",\n"
       << "  \"name\": \"Kelvora front window\",\n"
       << "  \"description\": \"Tells the Kelvora time tracker which window is in front.\",\n"
       << "  \"shell-version\": [" << versions << "]\n}\n";
  return json.str();
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines that name the program's file and the extension, as JavaScript
// strings (a name that is not UTF-8 gets replacement characters and then
// matches no process: nobody is answered).
std::string names_for(const std::filesystem::path& program) {
  const auto quoted = [](const std::string& text) {
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
  };
  return "\nconst PROGRAM = " + quoted(program.string()) +
         ";\nconst UUID = " + quoted(std::string(GNOME_EXTENSION_UUID)) + ";\n";
}

}  // namespace

ExtensionFiles gnome_extension_files(int major, const std::filesystem::path& program) {
  const std::string body = names_for(program) + std::string(PUBLISHER);
  if (major < FIRST_MODULE_VERSION)
    return {metadata_for(R"("43", "44")"),
            std::string(LEGACY_HEAD) + body + std::string(LEGACY_TAIL)};
  return {metadata_for(R"("45", "46", "47", "48", "49")"),
          std::string(MODULE_HEAD) + body + std::string(MODULE_TAIL)};
}

std::optional<int> shell_major_version(std::string_view version) {
  int major = 0;
  const auto [end, error] = std::from_chars(version.data(), version.data() + version.size(), major);
  if (error != std::errc() || end == version.data() || major <= 0) return std::nullopt;
  return major;
}

common::Result<void> install_gnome_extension(const std::filesystem::path& data_home, int major,
                                             const std::filesystem::path& program) {
  if (data_home.empty()) return common::failure("no folder for per-user data (HOME is not set)");
  const std::filesystem::path folder =
      data_home / "gnome-shell" / "extensions" / std::string(GNOME_EXTENSION_UUID);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return common::failure("cannot create " + folder.string() + ": " + error.message());
  const ExtensionFiles files = gnome_extension_files(major, program);
  for (const auto& [name, text] : {std::pair{"metadata.json", &files.metadata_json},
                                   std::pair{"extension.js", &files.extension_js}}) {
    const std::filesystem::path file = folder / name;
    if (read_file(file) == *text) continue;
    if (common::replace_file(file, *text, 0644))
      return common::failure("cannot write " + file.string());
  }
  return {};
}

}  // namespace kelvora::tracker::linux_desktop
