#include "tracker/url/reduce_address.hpp"

#include "common/unicode_text.hpp"
#include "tracker/url/parse_url.hpp"

namespace kelvora::tracker {

std::optional<TabAddress> reduce_address(std::string_view address) {
  const auto parsed = url::parse_url(address);
  if (!parsed || !parsed->host || parsed->host->empty()) return std::nullopt;
  std::string section;
  if (const auto* segments = std::get_if<url::PathSegments>(&parsed->path);
      segments && !segments->empty())
    section = segments->front();
  return TabAddress{common::to_lower(*parsed->host), common::to_lower(section)};
}

}  // namespace kelvora::tracker
