#pragma once
// URL hosts: domains (ASCII form), IPv4 and IPv6 addresses, opaque hosts of
// non-special schemes, and the empty host.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "tracker/url/ipv4.hpp"
#include "tracker/url/ipv6.hpp"

namespace kelvora::tracker::url {

// A domain, an opaque host or the empty host, as text.
struct TextHost {
  std::string text;
  bool operator==(const TextHost&) const = default;
};

using Host = std::variant<TextHost, Ipv4Address, Ipv6Address>;

// `input` is the host text of a URL (non-empty unless `is_opaque`);
// `is_opaque` is true for schemes that are not special. None on failure.
std::optional<Host> parse_host(std::string_view input, bool is_opaque);

// IPv4 dotted, IPv6 in square brackets, any other host as its text.
std::string serialize_host(const Host& host);

}  // namespace kelvora::tracker::url
