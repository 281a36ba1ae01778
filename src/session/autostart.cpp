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
  if (reply.error) common::diag(DIAG_AUTOSTART, *reply.error);
}

}  // namespace kelvora::session
