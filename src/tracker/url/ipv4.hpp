#pragma once
// IPv4 hosts in every form a URL accepts: up to four dot-separated numbers,
// each decimal, octal (leading "0") or hex ("0x"), the last one filling the
// remaining bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvora::tracker::url {

struct Ipv4Address {
  std::uint32_t value = 0;
  bool operator==(const Ipv4Address&) const = default;
};

// True when the last dot-separated part (ignoring one trailing dot) is a
// number, so the host must parse as IPv4 or not at all.
bool ends_in_a_number(std::string_view host);

std::optional<Ipv4Address> parse_ipv4(std::string_view host);

std::string serialize_ipv4(Ipv4Address address);

}  // namespace kelvora::tracker::url
