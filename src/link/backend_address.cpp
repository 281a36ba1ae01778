#include "link/backend_address.hpp"

#include "common/ascii_text.hpp"
#include "common/unicode_text.hpp"
#include "link/curl_handles.hpp"

namespace kelvora::link {
namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         common::ascii_lowercase(text.substr(0, prefix.size())) == prefix;
}

struct UrlParts {
  std::string scheme, host, port;
  bool has_user = false;
};

std::optional<UrlParts> parse_url(std::string_view url) {
  const CurlUrl parsed = parse_curl_url(std::string(url));
  if (!parsed) return std::nullopt;
  auto part = [&](CURLUPart which, unsigned flags) {
    return curl_url_part(parsed.get(), which, flags);
  };
  auto scheme = part(CURLUPART_SCHEME, 0);
  auto host = part(CURLUPART_HOST, 0);
  auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  UrlParts parts{common::ascii_lowercase(*scheme), common::ascii_lowercase(*host), *port, false};
  parts.has_user = part(CURLUPART_USER, 0).has_value() || part(CURLUPART_PASSWORD, 0).has_value();
  return parts;
}

bool is_hosted_subdomain(std::string_view host) {
  const std::string suffix = "." + std::string(HOSTED_DOMAIN);
  if (host.size() <= suffix.size() || !host.ends_with(suffix)) return false;
  std::string_view label = host.substr(0, host.size() - suffix.size());
  // Dots are allowed (deeper subdomains); empty labels are not.
  return !label.starts_with('.') && !label.ends_with('.') &&
         label.find("..") == std::string_view::npos;
}

}  // namespace

std::optional<BackendEndpoints> derive_endpoints(std::string_view address) {
  std::string base = common::trim_white_space(address);
  if (!starts_with_ignoring_case(base, "http://") && !starts_with_ignoring_case(base, "https://"))
    return std::nullopt;
  if (!base.ends_with('/')) base += '/';
  if (!parse_url(base)) return std::nullopt;
  return BackendEndpoints{base, base + "auth/v1", base + "rest/v1", base + "functions/v1"};
}

bool admits_base_address(std::string_view base, AddressPolicy policy) {
  auto parts = parse_url(base);
  if (!parts || parts->has_user) return false;
  if (parts->scheme == "https") return parts->port == "443" && is_hosted_subdomain(parts->host);
  if (parts->scheme != "http" || parts->host != DEVELOPMENT_HOST) return false;
  return policy == AddressPolicy::allow_any_loopback_port ||
         parts->port == std::to_string(DEVELOPMENT_PORT);
}

}  // namespace kelvora::link
