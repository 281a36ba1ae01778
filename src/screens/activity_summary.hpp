#pragma once
// What the session recorder tells the linked screen: the activity in front
// now and the seconds spent in each state so far.
#include <optional>
#include <string>

namespace kelvora::screens {

struct NowActivity {
  std::string appName;
  std::optional<std::string> domain;  // as the sampler reported it; may be empty
  std::string state;                  // activity state text: "work", "distract", ...
};

// Seconds per activity state; may carry fractions.
struct StateTotals {
  double work = 0;
  double neutral = 0;
  double distract = 0;
  double unknown = 0;
  double idle = 0;
};

// `totals` with every value made safe to show: NOT_A_NUMBER and negatives become 0,
// values beyond the largest shown duration are capped (see bounded_seconds).
StateTotals sanitized_totals(const StateTotals& totals);

}  // namespace kelvora::screens
