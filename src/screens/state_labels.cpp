#include "screens/state_labels.hpp"

namespace kelvora::screens {

std::optional<StateLabel> findStateLabel(std::string_view state) {
  for (const StateLabel& entry : STATE_LABELS)
    if (entry.state == state) return entry;
  return std::nullopt;
}

}  // namespace kelvora::screens
