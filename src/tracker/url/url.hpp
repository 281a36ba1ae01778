#pragma once
// A parsed URL record and its serialisations.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kelvora::tracker::url {

using PathSegments = std::vector<std::string>;

struct Url {
  std::string scheme;  // lower case, without ":"
  std::string username;
  std::string password;
  std::optional<std::string> host;    // serialised; "" is the empty host
  std::optional<std::uint16_t> port;  // none when absent or the scheme's default
  // Segments (percent-encoded) for hierarchical URLs, one text for an opaque path.
  std::variant<PathSegments, std::string> path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool has_opaque_path() const { return std::holds_alternative<std::string>(path); }
  bool is_special() const;
  std::string pathname() const;
  std::string href() const;
};

// ftp, file, http, https, ws, wss.
bool is_special_scheme(std::string_view scheme);

// 21, 80, 443 for the special schemes that have one.
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace kelvora::tracker::url
