#include "screens/totals_block.hpp"

#include <string_view>

#include "common/number_text.hpp"
#include "screens/element.hpp"
#include "screens/formats.hpp"

namespace kelvora::screens {
namespace {

struct BarPart {
  std::string_view state;
  double StateTotals::*seconds;
};

constexpr BarPart BAR_ORDER[] = {
    {"work", &StateTotals::work},         {"neutral", &StateTotals::neutral},
    {"unknown", &StateTotals::unknown},   {"idle", &StateTotals::idle},
    {"distract", &StateTotals::distract},
};

Json bar(const StateTotals& totals, const std::string& label) {
  double sum = 0;
  for (const BarPart& part : BAR_ORDER) sum += totals.*part.seconds;
  Children spans;
  if (sum > 0) {
    for (const BarPart& part : BAR_ORDER) {
      const double seconds = totals.*part.seconds;
      if (seconds <= 0) continue;
      spans.push_back(
          el("span", {{"class", std::string(part.state)},
                      {"style", "width:" + common::js_number_text(seconds / sum * 100) + "%"}}));
    }
  }
  return el("div", {{"class", "bar"}, {"role", "img"}, {"aria-label", label}}, spans);
}

}  // namespace

Json totalsBlock(const StateTotals& totals) {
  const StateTotals safe = sanitized_totals(totals);
  const std::string sentence = totalsSentence(safe);
  return el("div", {},
            {bar(safe, sentence),
             el("p", {{"class", "muted small"}, {"style", "margin-top:6px"}}, {sentence})});
}

}  // namespace kelvora::screens
