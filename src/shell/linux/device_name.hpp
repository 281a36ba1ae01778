#pragma once
// The computer's name on Linux: the pretty host name that systemd-hostnamed
// (or /etc/machine-info) holds, else the kernel's host name.
#include <optional>
#include <string>
#include <string_view>

#include "shell/device_info.hpp"

namespace kelvora::shell::linux_host {

inline constexpr std::string_view PLATFORM = "linux";
inline constexpr std::string_view FALLBACK_NAME = "Computer";

// The value of PRETTY_HOSTNAME in the text of an /etc/machine-info file (an
// env-style file: KEY=value lines, values optionally in single or double
// quotes, backslash escapes inside double quotes). None when absent.
std::optional<std::string> pretty_hostname_from_machine_info(std::string_view text);

// The first of the candidates that is non-empty after cleaning, in order;
// "Computer" when none is.
std::string choose_device_name(const std::optional<std::string>& hostnamed,
                               const std::optional<std::string>& machine_info,
                               const std::optional<std::string>& host_name);

// Reads the three candidates from the running system.
class LinuxDeviceInfo final : public DeviceInfoSource {
 public:
  DeviceInfo read() override;
};

}  // namespace kelvora::shell::linux_host
