#include "shell/linux/xdg_autostart.hpp"

#include <cstdlib>

#include "common/ascii_text.hpp"
#include "common/utf8.hpp"

namespace kelvora::shell::linux_host {
namespace {

constexpr std::string_view RESERVED = " \t\n\"'\\><~|&;$*?#()`";

bool needs_quotes(std::string_view argument) {
  return argument.empty() || argument.find_first_of(RESERVED) != std::string_view::npos;
}

// The string-value escapes, applied on top of the Exec quoting.
std::string escape_string_value(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Desktops whose sessions start the entries of the autostart folder.
// Compositors and window managers known to start nothing from the
// autostart folder, as XDG_CURRENT_DESKTOP names them, with the name the
// line gives and whether their config takes an "exec" line. Elsewhere the
// session may run the entries (desktops do; Debian's openbox does), and
// nothing is said.
struct NoRunner {
  std::string_view desktop;
  std::string_view name;
  bool exec_line;
};
constexpr NoRunner NO_RUNNERS[] = {
    {"sway", "Sway", true},    {"i3", "i3", true},        {"Hyprland", "Hyprland", false},
    {"river", "river", false}, {"labwc", "labwc", false}, {"niri", "niri", false},
    {"bspwm", "bspwm", false}, {"dwm", "dwm", false},     {"awesome", "awesome", false}};

// Whether the colon-separated list XDG_CURRENT_DESKTOP holds `name`.
bool lists(std::string_view desktops, std::string_view name) {
  for (;;) {
    const std::size_t colon = desktops.find(':');
    if (common::equal_ignoring_ascii_case(desktops.substr(0, colon), name)) return true;
    if (colon == std::string_view::npos) return false;
    desktops.remove_prefix(colon + 1);
  }
}

}  // namespace

AutostartEnvironment autostart_environment() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  const char* sway = std::getenv("SWAYSOCK");
  return {desktop != nullptr ? desktop : "", sway != nullptr && sway[0] != '\0'};
}

std::optional<std::string> autostart_hint(const AutostartEnvironment& environment,
                                          std::string_view command) {
  const NoRunner* found = environment.sway ? &NO_RUNNERS[0] : nullptr;
  for (const NoRunner& candidate : NO_RUNNERS) {
    if (found == nullptr && lists(environment.current_desktop, candidate.desktop))
      found = &candidate;
  }
  if (found == nullptr) return std::nullopt;
  const std::string name(found->name);
  if (found->exec_line) {
    return name + " does not open login items: to open Kelvora at login, add \"exec " +
           std::string(command) + "\" to your " + name + " config.";
  }
  return name + " does not open login items: to open Kelvora at login, add \"" +
         std::string(command) + "\" to what it starts.";
}

std::optional<std::string> desktop_exec_argument(std::string_view argument) {
  if (!common::is_valid_utf8(argument)) return std::nullopt;
  for (unsigned char c : argument) {
    if ((c < 0x20 && c != '\n' && c != '\r' && c != '\t') || c == 0x7f) return std::nullopt;
  }
  std::string quoted;
  bool quote = needs_quotes(argument);
  if (quote) quoted += '"';
  for (char c : argument) {
    if (c == '%') {
      quoted += "%%";
      continue;
    }
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
    quoted += c;
  }
  if (quote) quoted += '"';
  return escape_string_value(quoted);
}

std::optional<std::string> autostart_entry(const LoginItemSettings& settings) {
  std::optional<std::string> exec = desktop_exec_argument(settings.executable);
  if (!exec || !common::is_valid_utf8(settings.name) ||
      settings.name.find_first_of("\r\n") != std::string::npos) {
    return std::nullopt;
  }
  for (const std::string& argument : settings.arguments) {
    std::optional<std::string> quoted = desktop_exec_argument(argument);
    if (!quoted) return std::nullopt;
    *exec += ' ' + *quoted;
  }
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         settings.name +
         "\n"
         "Exec=" +
         *exec +
         "\n"
         "X-GNOME-Autostart-enabled=true\n";
}

ItemLocation autostart_location(std::string_view name) {
  std::filesystem::path config;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') {
    config = xdg;
  } else if (std::optional<std::filesystem::path> home = home_folder()) {
    config = *home / ".config";
  } else {
    return {{}, "no home folder for the autostart entry"};
  }
  return {config / "autostart" / (std::string(name) + ".desktop"), {}};
}

}  // namespace kelvora::shell::linux_host

namespace kelvora::shell {

namespace {

// The autostart entry, with the line for desktops that start no entries.
class XdgLoginItem final : public LoginItem {
 public:
  explicit XdgLoginItem(const LoginItemSettings& settings)
      : file_([name = settings.name] { return linux_host::autostart_location(name); },
              linux_host::autostart_entry(settings),
              "the executable path cannot be written in an autostart entry"),
        command_(settings.executable) {
    for (const std::string& argument : settings.arguments) command_ += " " + argument;
  }

  common::Result<void> enable() override { return file_.enable(); }
  common::Result<void> disable() override { return file_.disable(); }
  common::Result<bool> is_enabled() override { return file_.is_enabled(); }
  std::optional<std::string> starter_hint() override {
    return linux_host::autostart_hint(linux_host::autostart_environment(), command_);
  }

 private:
  FileLoginItem file_;
  std::string command_;
};

}  // namespace

std::unique_ptr<LoginItem> make_platform_login_item(const LoginItemSettings& settings) {
  return std::make_unique<XdgLoginItem>(settings);
}

}  // namespace kelvora::shell
