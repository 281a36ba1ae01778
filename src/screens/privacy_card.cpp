#include "screens/privacy_card.hpp"

#include "screens/card.hpp"

namespace kelvora::screens {

Json privacyCard(bool site_seen) {
  const std::string_view seen =
      site_seen ? "Only during a session: which app is in front, the site in your browser, and "
                  "whether you are typing."
                : "Only during a session: which app is in front and whether you are typing, and "
                  "the site in your browser once accessibility is on.";
  return card({
      icon_title_row(Icon::shield_with_check, "What Kelvora sees here"),
      paragraph("muted small",
                std::string(seen) +
                    " Never the screen or what you type. App and site names stay on this "
                    "computer; Kelvora gets only \"working\", \"distracted\" or \"idle\"."),
  });
}

}  // namespace kelvora::screens
