#include "screens/waiting_card.hpp"

#include "screens/card.hpp"

namespace kelvora::screens {

Json waiting_card() {
  return card({
      icon_title_row(Icon::laptop, "Waiting for a session"),
      paragraph("muted",
                "Start a duel or a solo session on your phone. This computer joins on its own; you "
                "can close this window."),
  });
}

}  // namespace kelvora::screens
