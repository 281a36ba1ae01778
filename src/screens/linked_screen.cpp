#include "screens/linked_screen.hpp"

#include "screens/autostart_card.hpp"
#include "screens/browsers_card.hpp"
#include "screens/element.hpp"
#include "screens/error_line.hpp"
#include "screens/icons.hpp"
#include "screens/privacy_card.hpp"
#include "screens/session_card.hpp"
#include "screens/waiting_card.hpp"

namespace kelvora::screens {

Json renderLinkedScreen(const LinkedScreenInput& input) {
  return nodeList({
      markScreen(brandMark(), SCREEN_LINKED),
      paragraph("muted small", "Linked to " + input.account),
      input.session ? sessionCard(*input.session) : waitingCard(),
      input.platform == "macos" ? browsersCard() : nullptr,
      privacyCard(),
      errorLine(input.error),
      el("span", {{"class", "spacer"}}),
      input.autostart ? autostartCard(*input.autostart) : nullptr,
      button("", ACTION_UNLINK, "Unlink this computer"),
  });
}

}  // namespace kelvora::screens
