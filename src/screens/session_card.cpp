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
StateLabel chip_label(const NowActivity& now) {
  return find_state_label(now.state).value_or(*find_state_label("unknown"));
}

// A status: screen readers show it and announce its changes.
Json state_chip(const std::optional<NowActivity>& now, bool held_up) {
  if (!now) {
    return el("span", {{"class", "chip"}, {"role", "status"}},
              {held_up ? TEXT_NOT_RECORDING_YET : "Starting..."});
  }
  const StateLabel label = chip_label(*now);
  return el("span", {{"class", "chip " + std::string(label.state)}, {"role", "status"}},
            {std::string(label.label)});
}

// A name from outside, kept from turning the sentence around it.
Json isolated_name(std::string_view name) { return el("bdi", {}, {shown_name(name)}); }

Json now_line(const std::optional<NowActivity>& now) {
  if (!now) return nullptr;
  const bool has_domain = now->domain && !now->domain->empty();
  return el("p", {{"class", "muted small"}},
            {"Now: ", isolated_name(now->appName), has_domain ? " (" : "",
             has_domain ? isolated_name(*now->domain) : nullptr, has_domain ? ")" : "",
             ". Seen only here."});
}

}  // namespace

Json session_card(const SessionView& session, bool held_up_by_the_desktop) {
  return card({
      icon_title_row(Icon::monitor_and_phone, "In a session"),
      // The time left and the state share a row, so the card stays short.
      el("div", {{"class", "row"}},
         {el("div", {{"class", "big"}, {"role", "timer"}},
             {formatClock(session.leftSec) + " left"}),
          state_chip(session.now, held_up_by_the_desktop)}),
      now_line(session.now),
      totalsBlock(session.totals),
  });
}

}  // namespace kelvora::screens
