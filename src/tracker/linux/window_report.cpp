#include "tracker/linux/window_report.hpp"

#include <charconv>

#include "common/utf8.hpp"

namespace kelvora::tracker::linux_desktop {
namespace {

std::optional<std::string> text_of(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return common::sanitize_utf8(text);
}

std::optional<int64_t> pid_of(const std::string& text) {
  int64_t pid = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (error != std::errc() || end != text.data() + text.size() || pid <= 0 || pid > 0x7fffffff)
    return std::nullopt;
  return pid;
}

}  // namespace

std::optional<WindowIdentity> identity_of(const WindowReport& report) {
  WindowIdentity identity{.gtk_application_id = text_of(report.gtk_application_id),
                          .wm_instance = text_of(report.wm_instance),
                          .wm_class = text_of(report.wm_class),
                          .pid = pid_of(report.pid),
                          .app_id = text_of(report.app_id)};
  if (!identity.gtk_application_id && !identity.wm_instance && !identity.wm_class &&
      !identity.app_id && !identity.pid)
    return std::nullopt;
  return identity;
}

}  // namespace kelvora::tracker::linux_desktop
