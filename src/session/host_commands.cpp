#include "session/host_commands.hpp"

#include "tracker/tracker.hpp"

namespace kelvora::session {
namespace {

common::Result<void> call(common::HostBridge& host, std::string_view name) {
  common::HostReply reply = host.callHost(name);
  if (reply.error) return common::failure(std::string(name) + ": " + *reply.error);
  return {};
}

}  // namespace

common::Result<void> start_tracking(common::HostBridge& host) {
  return call(host, "start_tracking");
}

common::Result<void> stop_tracking(common::HostBridge& host) { return call(host, "stop_tracking"); }

common::Result<void> stop_tracking_for_unlink(common::HostBridge& host) {
  common::HostReply reply = host.callHost("stop_tracking", Json{{"unlinked", true}});
  if (reply.error) return common::failure("stop_tracking: " + *reply.error);
  return {};
}

DrainResult drain_samples(common::HostBridge& host) {
  common::HostReply reply = host.callHost("drain_samples");
  if (reply.error) return common::failure("drain_samples: " + *reply.error);
  auto drained = tracker::read_samples(reply.value);
  if (!drained) return common::failure("drain_samples: the answer is not a list of samples");
  return std::move(*drained);
}

DrainResult drain_samples(common::HostBridge& host, tracker::SampleBuffer* records) {
  if (records == nullptr) return drain_samples(host);
  return tracker::take_sample_records(*records);
}

std::optional<std::string> tracking_notice(common::HostBridge& host) {
  common::HostReply reply = host.callHost("tracking_notice");
  if (reply.error || !reply.value.is_string()) return std::nullopt;
  return reply.value.get<std::string>();
}

DeviceInfoResult device_info(common::HostBridge& host) {
  common::HostReply reply = host.callHost("device_info");
  if (reply.error) return common::failure("device_info: " + *reply.error);
  const Json& value = reply.value;
  const auto platform = value.is_object() ? value.find("platform") : value.end();
  if (!value.is_object() || platform == value.end() || !platform->is_string() ||
      platform->get_ref<const std::string&>().empty())
    return common::failure("device_info: the answer has no platform");
  DeviceInfo info;
  info.platform = platform->get<std::string>();
  const auto name = value.find("name");
  if (name != value.end() && name->is_string()) info.name = name->get<std::string>();
  return info;
}

}  // namespace kelvora::session
