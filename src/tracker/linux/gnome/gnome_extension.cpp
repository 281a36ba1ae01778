#include "tracker/linux/gnome/gnome_extension.hpp"

#include <charconv>
#include <fstream>
#include <sstream>

#include "common/replace_file.hpp"

namespace kelvora::tracker::linux_desktop {
namespace {

constexpr int FIRST_MODULE_VERSION = 45;

// The publisher both formats share.
constexpr std::string_view PUBLISHER = R"js(
const FRONT_WINDOW_XML = `<node>
  <interface name="app.kelvora.FrontWindow">
    <method name="Get">
      <arg type="s" direction="out" name="gtk_application_id"/>
      <arg type="s" direction="out" name="sandboxed_app_id"/>
      <arg type="s" direction="out" name="wm_class"/>
      <arg type="s" direction="out" name="title"/>
      <arg type="u" direction="out" name="pid"/>
    </method>
    <signal name="Changed"/>
  </interface>
</node>`;

class FrontWindowPublisher {
    Get() {
        const window = global.display.focus_window;
        if (!window)
            return ['', '', '', '', 0];
        const pid = window.get_pid();
        return [window.get_gtk_application_id() || '', window.get_sandboxed_app_id() || '',
            window.get_wm_class() || '', window.get_title() || '', pid > 0 ? pid : 0];
    }

    enable() {
        this._object = Gio.DBusExportedObject.wrapJSObject(FRONT_WINDOW_XML, this);
        this._object.export(Gio.DBus.session, '/app/kelvora/FrontWindow');
        this._focus = global.display.connect('notify::focus-window',
            () => this._object.emit_signal('Changed', null));
    }

    disable() {
        global.display.disconnect(this._focus);
        this._object.unexport();
        this._object = null;
    }
}
)js";

constexpr std::string_view LEGACY_HEAD =
    R"js(// Kelvora: publishes the focused window for the Kelvora sampler.
const { Gio } = imports.gi;
)js";

constexpr std::string_view LEGACY_TAIL = R"js(
function init() {
    return new FrontWindowPublisher();
}
)js";

constexpr std::string_view MODULE_HEAD =
    R"js(// Kelvora: publishes the focused window for the Kelvora sampler.
import Gio from 'gi://Gio';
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

}  // namespace

ExtensionFiles gnome_extension_files(int major) {
  if (major < FIRST_MODULE_VERSION)
    return {metadata_for(R"("43", "44")"),
            std::string(LEGACY_HEAD) + std::string(PUBLISHER) + std::string(LEGACY_TAIL)};
  return {metadata_for(R"("45", "46", "47", "48", "49")"),
          std::string(MODULE_HEAD) + std::string(PUBLISHER) + std::string(MODULE_TAIL)};
}

std::optional<int> shell_major_version(std::string_view version) {
  int major = 0;
  const auto [end, error] = std::from_chars(version.data(), version.data() + version.size(), major);
  if (error != std::errc() || end == version.data() || major <= 0) return std::nullopt;
  return major;
}

std::optional<std::string> install_gnome_extension(const std::filesystem::path& data_home,
                                                   int major) {
  if (data_home.empty()) return "no folder for per-user data (HOME is not set)";
  const std::filesystem::path folder =
      data_home / "gnome-shell" / "extensions" / std::string(GNOME_EXTENSION_UUID);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return "cannot create " + folder.string() + ": " + error.message();
  const ExtensionFiles files = gnome_extension_files(major);
  for (const auto& [name, text] : {std::pair{"metadata.json", &files.metadata_json},
                                   std::pair{"extension.js", &files.extension_js}}) {
    const std::filesystem::path file = folder / name;
    if (read_file(file) == *text) continue;
    if (common::replace_file(file, *text, 0644)) return "cannot write " + file.string();
  }
  return std::nullopt;
}

}  // namespace kelvora::tracker::linux_desktop
