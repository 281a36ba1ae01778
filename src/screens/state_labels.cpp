#include "screens/state_labels.hpp"

namespace kelvora::screens {

std::optional<StateLabel> find_state_label(std::string_view state) {
  for (const StateLabel& entry : STATE_LABELS)
    if (entry.state == state) return entry;
  return std::nullopt;
}

}  // namespace kelvora::screens
