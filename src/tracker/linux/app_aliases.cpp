#include "tracker/linux/app_aliases.hpp"

#include <algorithm>
#include <string>

#include "common/unicode_text.hpp"

namespace kelvora::tracker::linux_desktop {

std::optional<std::string_view> macos_identifier_for(std::string_view key) {
  if (key.empty()) return std::nullopt;
  const std::string lowered = common::to_lower(key);
  const auto hit = std::find_if(APP_ALIASES.begin(), APP_ALIASES.end(),
                                [&](const auto& alias) { return alias.first == lowered; });
  if (hit == APP_ALIASES.end()) return std::nullopt;
  return hit->second;
}

}  // namespace kelvora::tracker::linux_desktop
