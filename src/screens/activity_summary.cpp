#include "screens/activity_summary.hpp"

#include "screens/formats.hpp"

namespace kelvora::screens {

StateTotals sanitized_totals(const StateTotals& totals) {
  return {bounded_seconds(totals.work), bounded_seconds(totals.neutral),
          bounded_seconds(totals.distract), bounded_seconds(totals.unknown),
          bounded_seconds(totals.idle)};
}

}  // namespace kelvora::screens
