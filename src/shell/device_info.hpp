#pragma once
// DeviceInfo, the answer of device_info, and the seam that reads it.
#include <memory>
#include <string>
#include <string_view>

#include "common/json.hpp"

namespace kelvora::shell {

struct DeviceInfo {
  std::string platform;
  std::string name;
  bool operator==(const DeviceInfo&) const = default;
};

// {"platform": ..., "name": ...}, in that order.
Json to_json(const DeviceInfo& info);

// A raw name as the system gives it: invalid UTF-8 becomes U+FFFD, Unicode
// white space is trimmed from both ends. "" when nothing is left.
std::string clean_device_name(std::string_view raw);

// Where device_info reads from; one per platform.
class DeviceInfoSource {
 public:
  virtual ~DeviceInfoSource() = default;
  virtual DeviceInfo read() = 0;
};

// The source of the platform this program was built for.
std::unique_ptr<DeviceInfoSource> make_platform_device_info();

}  // namespace kelvora::shell
