#pragma once
// The engine's wrappers of the host commands it uses. Each is one callHost;
// a refusal of the bridge comes back as the error ("<command>: <why>"),
// nothing is retried.
#include <optional>
#include <string>

#include "common/host_bridge.hpp"
#include "common/result.hpp"
#include "tracker/sample_buffer.hpp"
#include "tracker/sample_json.hpp"

namespace kelvora::session {

// This computer as device_info describes it.
struct DeviceInfo {
  std::string platform = "other";  // "other" until the host has answered
  std::string name = "Computer";
  friend bool operator==(const DeviceInfo&, const DeviceInfo&) = default;
};

using DeviceInfoResult = common::Result<DeviceInfo>;
// The samples, or the error: the bridge failed, or the answer was not a sample list.
using DrainResult = common::Result<tracker::ReadSamples>;

common::Result<void> start_tracking(common::HostBridge& host);
common::Result<void> stop_tracking(common::HostBridge& host);
// The same for an unlink: the host also turns off what it set up on the
// desktop for recording.
common::Result<void> stop_tracking_for_unlink(common::HostBridge& host);
DrainResult drain_samples(common::HostBridge& host);
// The same in process: the sampler's samples straight from its buffer as
// records (tracker::take_sample_records) where the engine shares the
// sampler's process, else through the host as above.
DrainResult drain_samples(common::HostBridge& host, tracker::SampleBuffer* records);
// What the sampler's front-window source lacks, in one line; none when
// nothing is missing, and on any error (the line is only a hint).
std::optional<std::string> tracking_notice(common::HostBridge& host);
// An answer without a non-empty text `platform` is an error; a `name` that
// is not a text reads as "Computer".
DeviceInfoResult device_info(common::HostBridge& host);

}  // namespace kelvora::session
