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
    return linuxBrowsersCard(*input.accessibility);
  return nullptr;
}

Json renderLinkedScreen(const LinkedScreenInput& input, BrowsersCardFor browsersCardFor) {
  const bool siteSeen = input.platform != "linux" || input.accessibility.value_or(false);
  return nodeList({
      // The account on the brand's row, so the screen stays short.
      markScreen(el("div", {{"class", "row"}},
                    {brandMark(), el("span", {{"class", "spacer"}}),
                     paragraph("muted small", "Linked to " + input.account)}),
                 SCREEN_LINKED),
      // No sample yet and the sampler says what it lacks (GNOME before the
      // login that loads the extension): not "Starting...", which it is not.
      input.session ? sessionCard(*input.session, input.trackingNotice.has_value()) : waitingCard(),
      input.trackingNotice ? paragraph("muted small", *input.trackingNotice) : nullptr,
      browsersCardFor(input),
      privacyCard(siteSeen),
      errorLine(input.error),
      el("span", {{"class", "spacer"}}),
      input.autostart ? autostartCard(*input.autostart, input.platform, input.autostartHint)
                      : nullptr,
      button("", ACTION_UNLINK, "Unlink this computer"),
  });
}

}  // namespace kelvora::screens
