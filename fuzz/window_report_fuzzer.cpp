// The front window as a desktop shell reports it over D-Bus (our KWin
// script's Update call, our GNOME Shell extension's Get answer, a Wayland
// compositor's app_id): any texts the shell hands on, through identity_of
// and the application lookup; beside them the shell's ShellVersion text
// and the bus name our KWin script is written for.
// Input: fields separated by NUL (D-Bus strings hold none): GTK application
// id, app id, WM_CLASS instance, WM_CLASS class, pid, ShellVersion, unique
// bus name.
// Properties: a report names no window only when every text is empty and
// the pid is no process id; each text comes back as its valid UTF-8 form;
// the pid is read only from decimal digits within the range of process ids;
// an identified window has a valid UTF-8 identifier, and a name unless
// only its GTK application id is known; the shell's
// major version is the number its text starts with; a KWin script is made
// only for a unique name, which it quotes as it is.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.hpp"
#include "fixed_applications.hpp"
#include "property_check.hpp"
#include "tracker/linux/application_lookup.hpp"
#include "tracker/linux/gnome/gnome_extension.hpp"
#include "tracker/linux/kwin/kwin_script.hpp"
#include "tracker/linux/window_report.hpp"

using namespace kelvora;
using namespace kelvora::tracker::linux_desktop;
using kelvora::fuzz::fields_of;
using kelvora::fuzz::hex;

namespace {

// Digits only, from 1 to the largest process id.
std::optional<int64_t> reference_pid(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = std::min<int64_t>(value * 10 + (c - '0'), int64_t{1} << 40);
  }
  if (value < 1 || value > 0x7fffffff) return std::nullopt;
  return value;
}

void check_text(const std::optional<std::string>& read, const std::string& sent, const char* what) {
  if (sent.empty()) {
    FUZZ_CHECK(!read.has_value(), std::string(what) + " read from nothing");
    return;
  }
  FUZZ_CHECK(read && *read == common::sanitize_utf8(sent), std::string(what) + " " + hex(sent));
}

void check_report(const WindowReport& report) {
  const std::optional<WindowIdentity> identity = identity_of(report);
  const std::optional<int64_t> pid = reference_pid(report.pid);
  const bool any_text = !report.gtk_application_id.empty() || !report.app_id.empty() ||
                        !report.wm_instance.empty() || !report.wm_class.empty();
  FUZZ_CHECK(identity.has_value() == (any_text || pid.has_value()), "pid " + hex(report.pid));
  if (!identity) return;
  check_text(identity->gtk_application_id, report.gtk_application_id, "GTK application id");
  check_text(identity->app_id, report.app_id, "app id");
  check_text(identity->wm_instance, report.wm_instance, "WM_CLASS instance");
  check_text(identity->wm_class, report.wm_class, "WM_CLASS class");
  FUZZ_CHECK(identity->pid == pid, "pid " + hex(report.pid));

  static ApplicationLookup lookup({kelvora::fuzz::fixed_applications()}, "de_DE.UTF-8");
  const tracker::ForegroundApp app = lookup.identify(*identity);
  FUZZ_CHECK(app.pid == identity->pid, "pid lost");
  // The name comes from the desktop file, WM_CLASS or the app id; a GTK
  // application id alone only identifies.
  if (any_text)
    FUZZ_CHECK(app.identifier && !app.identifier->empty() && common::is_valid_utf8(*app.identifier),
               "identifier for " + hex(report.app_id));
  if (identity->app_id || identity->wm_instance || identity->wm_class)
    FUZZ_CHECK(app.name.has_value(), "no name for " + hex(report.app_id));
  if (app.name)
    FUZZ_CHECK(!app.name->empty() && common::is_valid_utf8(*app.name), "name " + hex(*app.name));
}

void check_shell_version(std::string_view version) {
  const std::optional<int> major = shell_major_version(version);
  if (!major) return;
  FUZZ_CHECK(*major > 0, "major " + std::to_string(*major) + " of " + hex(version));
  size_t digits = 0;
  while (digits < version.size() && version[digits] >= '0' && version[digits] <= '9') ++digits;
  const std::string_view number = version.substr(0, digits);
  const std::string written = std::to_string(*major);
  FUZZ_CHECK(number.size() >= written.size() &&
                 number.substr(number.size() - written.size()) == written &&
                 number.substr(0, number.size() - written.size()).find_first_not_of('0') ==
                     std::string_view::npos,
             "major " + written + " of " + hex(version));
}

void check_kwin_script(std::string_view service) {
  const std::optional<std::string> script = kwin_script_for(service);
  const bool unique = service.size() > 1 && service[0] == ':' &&
                      service.find_first_not_of("0123456789.", 1) == std::string_view::npos;
  FUZZ_CHECK(script.has_value() == unique, "service " + hex(service));
  if (script)
    FUZZ_CHECK(
        script->find("const service = \"" + std::string(service) + "\";") != std::string::npos,
        "service not quoted as it is: " + hex(service));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::vector<std::string> f =
      fields_of(std::string_view(reinterpret_cast<const char*>(data), size), 7);
  check_report(WindowReport{.gtk_application_id = f[0],
                            .app_id = f[1],
                            .wm_instance = f[2],
                            .wm_class = f[3],
                            .pid = f[4]});
  check_shell_version(f[5]);
  check_kwin_script(f[6]);
  return 0;
}
