// The command line of kelvora-devbackend.
#include "settings.hpp"

#include <gtest/gtest.h>

namespace kelvora::devbackend {
namespace {

TEST(DevbackendSettings, DefaultsAndEveryOption) {
  const auto defaults = std::get<Settings>(parse_args({}));
  EXPECT_EQ(defaults.port, 54321);
  EXPECT_EQ(defaults.db_path, ":memory:");
  EXPECT_EQ(defaults.token_lifetime_s, 3600);
  EXPECT_EQ(defaults.code_lifetime_s, 600);
  EXPECT_FALSE(defaults.jwt_secret);
  EXPECT_EQ(defaults.expired_token_code, "PGRST301");
  EXPECT_EQ(std::get<Settings>(parse_args({"--expired-token-code", "PGRST303"})).expired_token_code,
            "PGRST303");

  const auto all =
      std::get<Settings>(parse_args({"--port", "0", "--db", "/tmp/x.db", "--token-lifetime", "2",
                                     "--code-lifetime", "30", "--jwt-secret", "sixteen-chars-ok"}));
  EXPECT_EQ(all.port, 0);
  EXPECT_EQ(all.db_path, "/tmp/x.db");
  EXPECT_EQ(all.token_lifetime_s, 2);
  EXPECT_EQ(all.code_lifetime_s, 30);
  EXPECT_EQ(all.jwt_secret, "sixteen-chars-ok");
  EXPECT_TRUE(std::holds_alternative<HelpRequested>(parse_args({"--help"})));
}

TEST(DevbackendSettings, BadArgumentsAreUsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"--port"},
      {"--port", "65536"},
      {"--port", "-1"},
      {"--port", "80x"},
      {"--token-lifetime", "0"},
      {"--code-lifetime", "ten"},
      {"--jwt-secret", "short"},
      {"--db", ""},
      {"--verbose", "1"},
      {"--expired-token-code", "PGRST999"},
  };
  for (const auto& args : cases) {
    EXPECT_TRUE(std::holds_alternative<UsageError>(parse_args(args))) << args[0];
  }
}

}  // namespace
}  // namespace kelvora::devbackend
