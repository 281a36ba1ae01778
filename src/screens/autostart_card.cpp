#include "screens/autostart_card.hpp"

#include <string>

#include "screens/card.hpp"

namespace kelvora::screens {
namespace {

Json checkbox(bool checked) {
  Attrs attrs{{"type", "checkbox"}, {"id", "autostart"}};
  if (checked) attrs.push_back({"checked", ""});
  attrs.push_back({"data-action", std::string(ACTION_TOGGLE_AUTOSTART)});
  return el("input", attrs);
}

}  // namespace

Json autostartCard(bool enabled, std::string_view platform,
                   const std::optional<std::string>& hint) {
  const std::string_view place = platform == "macos" ? "menu bar" : "tray";
  return card({
      el("label", {{"class", "row"}, {"for", "autostart"}},
         {checkbox(enabled), strong("Open at login")}),
      paragraph("muted small", "Starts hidden in the " + std::string(place) +
                                   ", so sessions from your phone always count this computer."),
      enabled && hint ? paragraph("error small", *hint) : nullptr,
  });
}

}  // namespace kelvora::screens
