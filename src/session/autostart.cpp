#include "session/autostart.hpp"

#include "common/diag.hpp"
#include "session/engine_texts.hpp"

namespace kelvora::session {

bool isAutostartEnabled(common::HostBridge& host) {
  const common::HostReply reply = host.callHost("is_enabled");
  return reply.ok() && reply.value.is_boolean() && reply.value.get<bool>();
}

void setAutostart(common::HostBridge& host, bool on) {
  const common::HostReply reply = host.callHost(on ? "enable" : "disable");
  if (reply.error)
    common::diag_warning(common::DiagCategory::engine,
                         std::string(DIAG_AUTOSTART) + " " + *reply.error);
}

std::optional<std::string> autostart_hint(common::HostBridge& host) {
  const common::HostReply reply = host.callHost("login_item_hint");
  if (!reply.ok() || !reply.value.is_string()) return std::nullopt;
  return reply.value.get<std::string>();
}

}  // namespace kelvora::session
