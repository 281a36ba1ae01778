#include "tracker/url/host.hpp"

#include "common/utf8.hpp"
#include "tracker/url/idna.hpp"
#include "tracker/url/percent_encoding.hpp"

namespace kelvora::tracker::url {

namespace {

constexpr std::string_view FORBIDDEN_HOST_CODE_POINTS{"\0\t\n\r #/:<>?@[\\]^|", 17};

bool is_forbidden_host_code_point(char c) {
  return FORBIDDEN_HOST_CODE_POINTS.find(c) != std::string_view::npos;
}

bool is_forbidden_domain_code_point(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return is_forbidden_host_code_point(c) || byte <= 0x1F || c == '%' || byte == 0x7F;
}

template <typename Predicate>
bool contains_any(std::string_view text, Predicate predicate) {
  for (char c : text)
    if (predicate(c)) return true;
  return false;
}

std::optional<Host> parse_opaque_host(std::string_view input) {
  if (contains_any(input, is_forbidden_host_code_point)) return std::nullopt;
  return TextHost{percent_encode(input, EncodeSet::c0_control)};
}

std::optional<Host> parse_domain_host(std::string_view input) {
  // Percent-decoded bytes need not be UTF-8; invalid sequences become U+FFFD,
  // which no domain may hold.
  const std::string domain = common::sanitize_utf8(percent_decode(input));
  const auto ascii = domain_to_ascii(domain);
  if (!ascii || contains_any(*ascii, is_forbidden_domain_code_point)) return std::nullopt;
  if (ends_in_a_number(*ascii)) {
    const auto address = parse_ipv4(*ascii);
    if (!address) return std::nullopt;
    return *address;
  }
  return TextHost{*ascii};
}

}  // namespace

std::optional<Host> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return *address;
  }
  if (is_opaque) return parse_opaque_host(input);
  if (input.empty()) return std::nullopt;
  return parse_domain_host(input);
}

std::string serialize_host(const Host& host) {
  struct Serializer {
    std::string operator()(const TextHost& text) const { return text.text; }
    std::string operator()(Ipv4Address address) const { return serialize_ipv4(address); }
    std::string operator()(const Ipv6Address& address) const {
      std::string out = "[";
      out += serialize_ipv6(address);
      out += ']';
      return out;
    }
  };
  return std::visit(Serializer{}, host);
}

}  // namespace kelvora::tracker::url
