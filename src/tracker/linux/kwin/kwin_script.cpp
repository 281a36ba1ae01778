#include "tracker/linux/kwin/kwin_script.hpp"

#include <algorithm>

namespace kelvora::tracker::linux_desktop {
namespace {

// SERVICE is replaced by our unique bus name. The resource name is left out:
// for Wayland windows KWin fills it with the executable's name.
constexpr std::string_view SCRIPT =
    R"js(// Kelvora: reports the active window to the sampler on every change.
const service = "SERVICE";
function report(window) {
    const text = function (value) { return value ? String(value) : ""; };
    callDBus(service, "/app/kelvora/FrontWindow", "app.kelvora.FrontWindow", "Update",
             window ? text(window.resourceClass) : "",
             window ? text(window.desktopFileName) : "",
             window ? text(window.pid) : "");
}
if (workspace.windowActivated !== undefined) {
    workspace.windowActivated.connect(report);
    report(workspace.activeWindow);
} else {
    workspace.clientActivated.connect(report);
    report(workspace.activeClient);
}
)js";

// ":" then digits and dots only: nothing that could end the script's string.
bool is_unique_name(std::string_view name) {
  return name.size() > 1 && name[0] == ':' && std::all_of(name.begin() + 1, name.end(), [](char c) {
           return (c >= '0' && c <= '9') || c == '.';
         });
}

}  // namespace

std::optional<std::string> kwin_script_for(std::string_view service) {
  if (!is_unique_name(service)) return std::nullopt;
  std::string script(SCRIPT);
  const size_t at = script.find("SERVICE");
  script.replace(at, 7, service);
  return script;
}

}  // namespace kelvora::tracker::linux_desktop
