#include "shell/device_info.hpp"

#include "common/unicode_text.hpp"

namespace kelvora::shell {

Json to_json(const DeviceInfo& info) {
  Json out = Json::object();
  out["platform"] = info.platform;
  out["name"] = info.name;
  return out;
}

std::string clean_device_name(std::string_view raw) {
  // trim_white_space repairs invalid UTF-8 before trimming.
  return common::trim_white_space(raw);
}

}  // namespace kelvora::shell
