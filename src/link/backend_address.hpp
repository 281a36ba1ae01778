#pragma once
// The backend's base address: the three interface bases derived from it, and
// the policy of which base addresses the program may talk to at all.
#include <optional>
#include <string>
#include <string_view>

namespace kelvora::link {

struct BackendEndpoints {
  std::string base;       // normalised, always ends in "/"
  std::string auth;       // base + "auth/v1", no trailing "/"
  std::string rest;       // base + "rest/v1"
  std::string functions;  // base + "functions/v1"
};

// Trims `address`, gives it a trailing "/", and derives the three bases.
// Nothing unless it is an absolute URL beginning with "http://" or
// "https://" (any letter case).
std::optional<BackendEndpoints> derive_endpoints(std::string_view address);

enum class AddressPolicy {
  // https on a subdomain of the hosted domain, or exactly the development
  // backend http://127.0.0.1:54321 — what the page's connect policy admits.
  production,
  // production, plus plain http to 127.0.0.1 on any port (tests only).
  allow_any_loopback_port,
};

inline constexpr std::string_view HOSTED_DOMAIN = "supabase.co";
inline constexpr std::string_view DEVELOPMENT_HOST = "127.0.0.1";
inline constexpr int DEVELOPMENT_PORT = 54321;

// True when `base` (as derive_endpoints normalised it) is admitted.
bool admits_base_address(std::string_view base, AddressPolicy policy);

}  // namespace kelvora::link
