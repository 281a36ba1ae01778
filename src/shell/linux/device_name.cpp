#include "shell/linux/device_name.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <fstream>

#include "common/timings.hpp"

namespace kelvora::shell::linux_host {
namespace {

// hostnamed answers at once when it runs; a system without it must not hold
// the main thread for long.
using common::HOSTNAMED_TIMEOUT;
constexpr std::size_t MACHINE_INFO_LIMIT = 64 * 1024;

std::string unquote_value(std::string_view value) {
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
    return std::string(value.substr(1, value.size() - 2));
  }
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    std::string out;
    std::string_view inner = value.substr(1, value.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
      if (inner[i] == '\\' && i + 1 < inner.size()) ++i;
      out += inner[i];
    }
    return out;
  }
  return std::string(value);
}

std::optional<std::string> read_from_hostnamed() {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
  if (bus == nullptr) return std::nullopt;
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.hostname1", "/org/freedesktop/hostname1",
      "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.freedesktop.hostname1", "PrettyHostname"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, static_cast<int>(HOSTNAMED_TIMEOUT.count()), nullptr,
      &error);
  if (reply == nullptr) return std::nullopt;
  g_autoptr(GVariant) value = nullptr;
  g_variant_get(reply, "(v)", &value);
  if (!g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) return std::nullopt;
  return std::string(g_variant_get_string(value, nullptr));
}

std::optional<std::string> read_from_machine_info() {
  std::ifstream file("/etc/machine-info", std::ios::binary);
  if (!file) return std::nullopt;
  std::string text(MACHINE_INFO_LIMIT, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(file.gcount()));
  return pretty_hostname_from_machine_info(text);
}

std::optional<std::string> read_host_name() {
  char buffer[HOST_NAME_MAX + 1] = {};
  if (gethostname(buffer, sizeof buffer - 1) != 0) return std::nullopt;
  return std::string(buffer);
}

}  // namespace

std::optional<std::string> pretty_hostname_from_machine_info(std::string_view text) {
  std::optional<std::string> found;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    constexpr std::string_view KEY = "PRETTY_HOSTNAME=";
    if (line.starts_with(KEY)) found = unquote_value(line.substr(KEY.size()));  // last one wins
  }
  return found;
}

std::string choose_device_name(const std::optional<std::string>& hostnamed,
                               const std::optional<std::string>& machine_info,
                               const std::optional<std::string>& host_name) {
  for (const auto* candidate : {&hostnamed, &machine_info, &host_name}) {
    if (!candidate->has_value()) continue;
    std::string name = clean_device_name(**candidate);
    if (!name.empty()) return name;
  }
  return std::string(FALLBACK_NAME);
}

DeviceInfo LinuxDeviceInfo::read() {
  return DeviceInfo{
      std::string(PLATFORM),
      choose_device_name(read_from_hostnamed(), read_from_machine_info(), read_host_name())};
}

}  // namespace kelvora::shell::linux_host

namespace kelvora::shell {

std::unique_ptr<DeviceInfoSource> make_platform_device_info() {
  return std::make_unique<linux_host::LinuxDeviceInfo>();
}

}  // namespace kelvora::shell
