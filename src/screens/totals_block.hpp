#pragma once
// The session's time per state: a proportional bar and the totals sentence.
#include "common/json.hpp"
#include "screens/activity_summary.hpp"

namespace kelvora::screens {

// A div holding the bar (role "img", labelled with the totals sentence) and
// the sentence itself. The bar holds one span per state with time, in the
// order work, neutral, unknown, idle, distract, each "width:P%" with P its
// unrounded share of the sum (100 × total / sum, written as common::js_number_text
// writes it); with no time at all the bar is empty.
Json totalsBlock(const StateTotals& totals);

}  // namespace kelvora::screens
