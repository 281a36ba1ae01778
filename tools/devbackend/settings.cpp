#include "settings.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace kelvora::devbackend {

const char* const USAGE =
    "usage: kelvora-devbackend [--port N] [--db PATH] [--token-lifetime SECONDS]\n"
    "                          [--code-lifetime SECONDS] [--jwt-secret TEXT]\n"
    "                          [--expired-token-code PGRST301|PGRST303]\n";

namespace {

std::optional<int64_t> parse_integer(std::string_view text, int64_t min, int64_t max) {
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max)
    return std::nullopt;
  return value;
}

}  // namespace

ParsedArgs parse_args(const std::vector<std::string>& args) {
  Settings settings;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    if (flag == "--help" || flag == "-h") return HelpRequested{};
    static constexpr std::string_view KNOWN[] = {"--port",           "--db",
                                                 "--token-lifetime", "--code-lifetime",
                                                 "--jwt-secret",     "--expired-token-code"};
    if (std::find(std::begin(KNOWN), std::end(KNOWN), flag) == std::end(KNOWN))
      return UsageError{"unknown option " + flag};
    if (i + 1 >= args.size()) return UsageError{"missing value after " + flag};
    const std::string& value = args[++i];
    if (flag == "--port") {
      const auto port = parse_integer(value, 0, 65535);
      if (!port) return UsageError{"--port needs a number from 0 to 65535"};
      settings.port = static_cast<int>(*port);
    } else if (flag == "--db") {
      if (value.empty()) return UsageError{"--db needs a path"};
      settings.db_path = value;
    } else if (flag == "--token-lifetime" || flag == "--code-lifetime") {
      const auto seconds = parse_integer(value, 1, 365LL * 24 * 3600);
      if (!seconds) return UsageError{flag + " needs a whole number of seconds, at least 1"};
      (flag == "--token-lifetime" ? settings.token_lifetime_s : settings.code_lifetime_s) =
          *seconds;
    } else if (flag == "--expired-token-code") {
      if (value != "PGRST301" && value != "PGRST303")
        return UsageError{"--expired-token-code is PGRST301 or PGRST303"};
      settings.expired_token_code = value;
    } else {  // --jwt-secret
      if (value.size() < 16) return UsageError{"--jwt-secret needs at least 16 characters"};
      settings.jwt_secret = value;
    }
  }
  return settings;
}

}  // namespace kelvora::devbackend
