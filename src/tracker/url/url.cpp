#include "tracker/url/url.hpp"

#include <array>
#include <utility>

namespace kelvora::tracker::url {

namespace {

constexpr std::array<std::pair<std::string_view, std::optional<std::uint16_t>>, 6> SPECIAL_SCHEMES{{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  for (const auto& [name, port] : SPECIAL_SCHEMES)
    if (name == scheme) return true;
  return false;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  for (const auto& [name, port] : SPECIAL_SCHEMES)
    if (name == scheme) return port;
  return std::nullopt;
}

bool Url::is_special() const { return is_special_scheme(scheme); }

std::string Url::pathname() const {
  if (const auto* opaque = std::get_if<std::string>(&path)) return *opaque;
  std::string out;
  for (const auto& segment : std::get<PathSegments>(path)) {
    out += '/';
    out += segment;
  }
  return out;
}

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) {
        out += ':';
        out += password;
      }
      out += '@';
    }
    out += *host;
    if (port) {
      out += ':';
      out += std::to_string(*port);
    }
  } else if (const auto* segments = std::get_if<PathSegments>(&path);
             segments && segments->size() > 1 && segments->front().empty()) {
    // Keeps "//" at the start of the path from reading as an authority.
    out += "/.";
  }
  out += pathname();
  if (query) {
    out += '?';
    out += *query;
  }
  if (fragment) {
    out += '#';
    out += *fragment;
  }
  return out;
}

}  // namespace kelvora::tracker::url
