#pragma once
// IPv6 hosts: eight 16-bit pieces, "::" compression, an embedded dotted IPv4
// tail, and the canonical text form (lower-case hex, first longest run of
// two or more zero pieces compressed).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvora::tracker::url {

using Ipv6Address = std::array<std::uint16_t, 8>;

// `text` is the part between the square brackets.
std::optional<Ipv6Address> parse_ipv6(std::string_view text);

// Without the square brackets.
std::string serialize_ipv6(const Ipv6Address& address);

}  // namespace kelvora::tracker::url
