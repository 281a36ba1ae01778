#include "screens/browsers_card.hpp"

#include "screens/card.hpp"
#include "screens/linked_screen.hpp"

namespace kelvora::screens {

Json browsers_card() {
  return card({
      card_title("Browsers"),
      paragraph("muted small",
                "When macOS asks whether Kelvora may control your browser, allow it. Kelvora reads "
                "only the address of the open tab, so Google Docs counts as work and YouTube as a "
                "distraction. Without it every site is grey zone. Firefox is not supported yet."),
  });
}

Json browsers_card_for_any_platform(const LinkedScreenInput& input) {
  if (input.platform == "macos") return browsers_card();
  return linux_browsers_card_for(input);
}

}  // namespace kelvora::screens
