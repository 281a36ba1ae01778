#pragma once
// The stand-in's settings, from its command line.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kelvora::devbackend {

struct Settings {
  int port = 54321;  // 0 picks a free port
  std::string db_path = ":memory:";
  int64_t token_lifetime_s = 3600;
  int64_t code_lifetime_s = 600;
  std::optional<std::string> jwt_secret;  // generated and kept in the database when absent
  // What the database answers for an expired access token: PGRST301 (older
  // servers) or PGRST303 (a failed claims check, newer servers).
  std::string expired_token_code = "PGRST301";
};

struct UsageError {
  std::string message;
};
struct HelpRequested {};

using ParsedArgs = std::variant<Settings, UsageError, HelpRequested>;

ParsedArgs parse_args(const std::vector<std::string>& args);

extern const char* const USAGE;

}  // namespace kelvora::devbackend
