#include "screens/session_card.hpp"

#include "screens/card.hpp"
#include "screens/formats.hpp"
#include "screens/shown_name.hpp"
#include "screens/state_labels.hpp"
#include "screens/totals_block.hpp"

namespace kelvora::screens {
namespace {

// A state text that names no state is shown as grey zone, so that no
// outside text ever becomes a class of its own.
StateLabel chipLabel(const NowActivity& now) {
  return findStateLabel(now.state).value_or(*findStateLabel("unknown"));
}

// A status: screen readers show it and announce its changes.
Json stateChip(const std::optional<NowActivity>& now, bool heldUp) {
  if (!now) {
    return el("span", {{"class", "chip"}, {"role", "status"}},
              {heldUp ? TEXT_NOT_RECORDING_YET : "Starting..."});
  }
  const StateLabel label = chipLabel(*now);
  return el("span", {{"class", "chip " + std::string(label.state)}, {"role", "status"}},
            {std::string(label.label)});
}

// A name from outside, kept from turning the sentence around it.
Json isolatedName(std::string_view name) { return el("bdi", {}, {shownName(name)}); }

Json nowLine(const std::optional<NowActivity>& now) {
  if (!now) return nullptr;
  const bool hasDomain = now->domain && !now->domain->empty();
  return el("p", {{"class", "muted small"}},
            {"Now: ", isolatedName(now->appName), hasDomain ? " (" : "",
             hasDomain ? isolatedName(*now->domain) : nullptr, hasDomain ? ")" : "",
             ". Seen only here."});
}

}  // namespace

Json sessionCard(const SessionView& session, bool heldUpByTheDesktop) {
  return card({
      iconTitleRow(Icon::monitorAndPhone, "In a session"),
      // The time left and the state share a row, so the card stays short.
      el("div", {{"class", "row"}},
         {el("div", {{"class", "big"}, {"role", "timer"}},
             {formatClock(session.leftSec) + " left"}),
          stateChip(session.now, heldUpByTheDesktop)}),
      nowLine(session.now),
      totalsBlock(session.totals),
  });
}

}  // namespace kelvora::screens
