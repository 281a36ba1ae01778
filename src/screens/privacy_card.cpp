#include "screens/privacy_card.hpp"

#include "screens/card.hpp"

namespace kelvora::screens {

Json privacyCard() {
  return card({
      iconTitleRow(Icon::shieldWithCheck, "What Kelvora sees here"),
      paragraph(
          "muted small",
          "Only during a session: which app is in front, the site in your browser, and "
          "whether you are typing. Never the screen or what you type. App and site names "
          "stay on this computer; Kelvora gets only \"working\", \"distracted\" or \"idle\"."),
  });
}

}  // namespace kelvora::screens
