#include "screens/activity_summary.hpp"

#include "screens/formats.hpp"

namespace kelvora::screens {

StateTotals sanitizedTotals(const StateTotals& totals) {
  return {boundedSeconds(totals.work), boundedSeconds(totals.neutral),
          boundedSeconds(totals.distract), boundedSeconds(totals.unknown),
          boundedSeconds(totals.idle)};
}

}  // namespace kelvora::screens
