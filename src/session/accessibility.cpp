#include "session/accessibility.hpp"

#include "common/diag.hpp"

namespace kelvora::session {

std::optional<bool> accessibility_state(common::HostBridge& host) {
  const common::HostReply reply = host.callHost("accessibility_enabled");
  if (!reply.ok() || !reply.value.is_boolean()) return std::nullopt;
  return reply.value.get<bool>();
}

void turn_on_accessibility(common::HostBridge& host) {
  const common::HostReply reply = host.callHost("turn_on_accessibility");
  if (reply.error)
    common::diag_warning(common::DiagCategory::atspi, "turning accessibility on: " + *reply.error);
}

}  // namespace kelvora::session
