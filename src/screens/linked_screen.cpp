#include "screens/linked_screen.hpp"

#include "screens/autostart_card.hpp"
#include "screens/element.hpp"
#include "screens/error_line.hpp"
#include "screens/icons.hpp"
#include "screens/linux_browsers_card.hpp"
#include "screens/privacy_card.hpp"
#include "screens/session_card.hpp"
#include "screens/waiting_card.hpp"

namespace kelvora::screens {

Json linux_browsers_card_for(const LinkedScreenInput& input) {
  if (input.platform == "linux" && input.accessibility)
    return linux_browsers_card(*input.accessibility);
  return nullptr;
}

Json renderLinkedScreen(const LinkedScreenInput& input, BrowsersCardFor browsers_card_for) {
  const bool site_seen = input.platform != "linux" || input.accessibility.value_or(false);
  return node_list({
      // The account on the brand's row, so the screen stays short.
      mark_screen(el("div", {{"class", "row"}},
                     {brandMark(), el("span", {{"class", "spacer"}}),
                      paragraph("muted small", "Linked to " + input.account)}),
                  SCREEN_LINKED),
      // No sample yet and the sampler says what it lacks (GNOME before the
      // login that loads the extension): not "Starting...", which it is not.
      input.session ? session_card(*input.session, input.tracking_notice.has_value())
                    : waiting_card(),
      input.tracking_notice ? paragraph("muted small", *input.tracking_notice) : nullptr,
      browsers_card_for(input),
      privacyCard(site_seen),
      error_line(input.error),
      el("span", {{"class", "spacer"}}),
      input.autostart ? autostartCard(*input.autostart, input.platform, input.autostart_hint)
                      : nullptr,
      button("", ACTION_UNLINK, "Unlink this computer"),
  });
}

}  // namespace kelvora::screens
