#include "session/host_commands.hpp"

namespace kelvora::session {
namespace {

EngineOutcome call(common::HostBridge& host, std::string_view name) {
  common::HostReply reply = host.callHost(name);
  if (reply.error) return EngineError{std::string(name) + ": " + *reply.error, {}};
  return std::nullopt;
}

}  // namespace

EngineOutcome startTracking(common::HostBridge& host) { return call(host, "start_tracking"); }

EngineOutcome stopTracking(common::HostBridge& host) { return call(host, "stop_tracking"); }

DrainResult drainSamples(common::HostBridge& host) {
  common::HostReply reply = host.callHost("drain_samples");
  if (reply.error) return {{}, EngineError{"drain_samples: " + *reply.error, {}}};
  auto drained = readDrainedSamples(reply.value);
  if (!drained) return {{}, EngineError{"drain_samples: the answer is not a list of samples", {}}};
  return {std::move(*drained), std::nullopt};
}

std::optional<std::string> trackingNotice(common::HostBridge& host) {
  common::HostReply reply = host.callHost("tracking_notice");
  if (reply.error || !reply.value.is_string()) return std::nullopt;
  return reply.value.get<std::string>();
}

DeviceInfoResult deviceInfo(common::HostBridge& host) {
  common::HostReply reply = host.callHost("device_info");
  if (reply.error) return {{}, EngineError{"device_info: " + *reply.error, {}}};
  const Json& value = reply.value;
  const auto platform = value.is_object() ? value.find("platform") : value.end();
  if (!value.is_object() || platform == value.end() || !platform->is_string() ||
      platform->get_ref<const std::string&>().empty())
    return {{}, EngineError{"device_info: the answer has no platform", {}}};
  DeviceInfo info;
  info.platform = platform->get<std::string>();
  const auto name = value.find("name");
  if (name != value.end() && name->is_string()) info.name = name->get<std::string>();
  return {std::move(info), std::nullopt};
}

}  // namespace kelvora::session
