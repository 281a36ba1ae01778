#include "screens/linux_browsers_card.hpp"

#include "screens/card.hpp"

namespace kelvora::screens {

Json linux_browsers_card(bool accessibility_on) {
  if (accessibility_on)
    return card({
        card_title("Browsers"),
        paragraph("muted small",
                  "Accessibility is on. Chrome, Chromium, Brave, Edge, Vivaldi and Opera read it "
                  "only when they start: restart them once."),
    });
  // The switch's button sits on the title's row, so the card stays short.
  return card({
      el("div", {{"class", "row"}},
         {card_title("Browsers"), el("span", {{"class", "spacer"}}),
          button("link", ACTION_TURN_ON_ACCESSIBILITY, "Turn on accessibility")}),
      paragraph("muted small",
                "Kelvora can read the address of the open tab in Firefox, Chrome, Chromium, "
                "Brave, Edge, Vivaldi and Opera, so Google Docs counts as work and YouTube as a "
                "distraction. Without it every site is grey zone. It reads it through the "
                "desktop's accessibility switch, which also lets screen readers and other "
                "assistive programs see what every app shows; apps do a little more work while "
                "it is on."),
  });
}

}  // namespace kelvora::screens
