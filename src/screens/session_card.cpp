#include "screens/session_card.hpp"

#include "screens/card.hpp"
#include "screens/formats.hpp"
#include "screens/state_labels.hpp"
#include "screens/totals_block.hpp"

namespace kelvora::screens {
namespace {

// A state text that names no state is shown as grey zone, so that no
// outside text ever becomes a class of its own.
StateLabel chipLabel(const NowActivity& now) {
  return findStateLabel(now.state).value_or(*findStateLabel("unknown"));
}

Json stateChip(const std::optional<NowActivity>& now) {
  if (!now) return el("span", {{"class", "chip"}}, {"Starting..."});
  const StateLabel label = chipLabel(*now);
  return el("span", {{"class", "chip " + std::string(label.state)}}, {std::string(label.label)});
}

Json nowLine(const std::optional<NowActivity>& now) {
  if (!now) return nullptr;
  std::string text = "Now: " + now->appName;
  if (now->domain && !now->domain->empty()) text += " (" + *now->domain + ")";
  return paragraph("muted small", text + ". Seen only here.");
}

}  // namespace

Json sessionCard(const SessionView& session) {
  return card({
      iconTitleRow(Icon::monitorAndPhone, "In a session"),
      el("div", {{"class", "big"}}, {formatClock(session.leftSec) + " left"}),
      stateChip(session.now),
      nowLine(session.now),
      totalsBlock(session.totals),
  });
}

}  // namespace kelvora::screens
