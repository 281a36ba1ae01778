// Which applications are asked for their front tab's address, with which
// script, and when a result is reused or a browser left alone.
#include "tracker/tab_probe.hpp"

#include <gtest/gtest.h>

#include "fake_sources.hpp"
#include "tracker/browser_script.hpp"

namespace kelvora::tracker {
namespace {

using namespace std::chrono_literals;
using testing::FakePlatform;
using testing::script_failure;
using testing::script_output;

constexpr std::string_view REFUSED =
    "0:43: execution error: Not authorized to send Apple events to Google Chrome. (-1743)\n";

TEST(BrowserScript, ScriptsNameTheIdentifierAsReported) {
  struct Case {
    const char* identifier;
    std::optional<std::string> script;
  };
  const Case cases[] = {
      {"com.google.Chrome",
       R"(tell application id "com.google.Chrome" to get URL of active tab of front window)"},
      {"COM.BRAVE.BROWSER",
       R"(tell application id "COM.BRAVE.BROWSER" to get URL of active tab of front window)"},
      {"company.thebrowser.Browser",
       R"(tell application id "company.thebrowser.Browser" to get URL of active tab of front window)"},
      {"com.apple.Safari",
       R"(tell application id "com.apple.Safari" to get URL of current tab of front window)"},
      {"com.apple.SafariTechnologyPreview",
       R"(tell application id "com.apple.SafariTechnologyPreview" to get URL of current tab of front window)"},
      {"org.mozilla.firefox", std::nullopt},
      {"com.google.Chrome.beta", std::nullopt},
      {" com.google.Chrome", std::nullopt},  // exact equality, no trimming
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(browser_script(c.identifier), c.script) << c.identifier;
}

TEST(BrowserScript, EveryListedBrowserHasAScript) {
  for (const auto id : ACTIVE_TAB_BROWSERS) EXPECT_TRUE(browser_script(id)) << id;
  for (const auto id : CURRENT_TAB_BROWSERS) EXPECT_TRUE(browser_script(id)) << id;
}

struct ProbeFixture : ::testing::Test {
  FakePlatform platform;
  SamplerSources sources = platform.sources();
  DeniedUntil denied_until;
  std::optional<LastProbe> last_probe;

  std::optional<TabAddress> probe(std::string_view identifier) {
    return probe_tab_address(ForegroundApp{std::string(identifier), "Browser", 7}, denied_until,
                             last_probe, *sources.tab_address, platform.clock);
  }
  size_t runs() const { return platform.scripts.runs().size(); }
};

TEST_F(ProbeFixture, SuccessReducesTrimmedOutputAndRemembersIt) {
  platform.scripts.script = [](const std::string&) {
    return script_output("  https://Docs.Example.COM:8443/Reports/2024?q=1\r\n");
  };
  const auto address = probe("com.google.Chrome");
  ASSERT_TRUE(address);
  EXPECT_EQ(*address, (TabAddress{"docs.example.com", "reports"}));
  ASSERT_TRUE(last_probe);
  EXPECT_EQ(last_probe->app_key, "com.google.chrome");
  EXPECT_EQ(last_probe->time, platform.clock.monotonic_now());  // read after the run ended
  EXPECT_EQ(last_probe->result, address);
  EXPECT_TRUE(denied_until.empty());
}

TEST_F(ProbeFixture, UnusableOutputIsRememberedAsNoAddress) {
  for (const char* output :
       {"", "missing value\n", "about:blank", "file:///etc/hosts", "\xff\xfe"}) {
    last_probe.reset();
    platform.scripts.script = [&](const std::string&) { return script_output(output); };
    EXPECT_FALSE(probe("com.apple.Safari")) << output;
    ASSERT_TRUE(last_probe) << output;
    EXPECT_FALSE(last_probe->result) << output;
  }
}

TEST_F(ProbeFixture, UnsupportedApplicationsTouchNothing) {
  last_probe =
      LastProbe{"com.google.chrome", platform.clock.monotonic_now(), TabAddress{"a.com", ""}};
  const LastProbe before = *last_probe;
  for (const char* id : {"org.mozilla.firefox", "", "com.example.Editor"}) {
    EXPECT_FALSE(probe(id));
  }
  EXPECT_EQ(runs(), 0u);
  EXPECT_EQ(last_probe->app_key, before.app_key);
  EXPECT_EQ(last_probe->time, before.time);
  EXPECT_TRUE(denied_until.empty());
}

TEST_F(ProbeFixture, NotStartedTouchesNothingAndRetriesAtOnce) {
  EXPECT_FALSE(probe("com.google.Chrome"));
  EXPECT_FALSE(probe("com.google.Chrome"));
  EXPECT_EQ(runs(), 2u);
  EXPECT_FALSE(last_probe);
  EXPECT_TRUE(denied_until.empty());
}

TEST_F(ProbeFixture, ReuseLastsUnderTwoWholeSeconds) {
  platform.scripts.script = [](const std::string&) { return script_output("https://a.com/x"); };
  ASSERT_TRUE(probe("com.google.Chrome"));
  platform.clock.advance(1999ms);
  EXPECT_EQ(probe("COM.GOOGLE.CHROME"), (TabAddress{"a.com", "x"}));  // same key: reused
  EXPECT_EQ(runs(), 1u);
  platform.clock.advance(1ms);
  EXPECT_TRUE(probe("com.google.Chrome"));
  EXPECT_EQ(runs(), 2u);
}

TEST_F(ProbeFixture, ReuseHoldsOneBrowserOnly) {
  platform.scripts.script = [](const std::string&) { return script_output("https://a.com/"); };
  probe("com.google.Chrome");
  probe("com.apple.Safari");
  probe("com.google.Chrome");
  EXPECT_EQ(runs(), 3u);
}

TEST_F(ProbeFixture, RefusalLeavesTheBrowserAloneFor600Seconds) {
  platform.scripts.script = [](const std::string&) { return script_failure(std::string(REFUSED)); };
  EXPECT_FALSE(probe("com.google.Chrome"));
  ASSERT_EQ(denied_until.count("com.google.chrome"), 1u);
  EXPECT_EQ(denied_until["com.google.chrome"], platform.clock.monotonic_now() + 600s);
  ASSERT_TRUE(last_probe);
  EXPECT_FALSE(last_probe->result);

  platform.clock.advance(599s);
  EXPECT_FALSE(probe("com.google.Chrome"));
  EXPECT_EQ(runs(), 1u);
  // Another browser is not affected.
  EXPECT_FALSE(probe("com.brave.Browser"));
  EXPECT_EQ(runs(), 2u);

  platform.clock.advance(1s);  // the denial's time itself no longer blocks
  platform.scripts.script = [](const std::string&) { return script_output("https://a.com/"); };
  EXPECT_TRUE(probe("com.google.Chrome"));
  EXPECT_EQ(runs(), 3u);
}

TEST_F(ProbeFixture, RefusalIsFoundAnywhereInDamagedStandardError) {
  platform.scripts.script = [](const std::string&) {
    return script_failure("\xff\xfe error -1743\xc3");
  };
  probe("com.google.Chrome");
  EXPECT_EQ(denied_until.count("com.google.chrome"), 1u);
}

TEST_F(ProbeFixture, OtherFailuresRetryAfterTheReuseTime) {
  platform.scripts.script = [](const std::string&) {
    return script_failure("execution error (-1728)");
  };
  EXPECT_FALSE(probe("com.google.Chrome"));
  EXPECT_TRUE(denied_until.empty());
  ASSERT_TRUE(last_probe);
  platform.clock.advance(1s);
  EXPECT_FALSE(probe("com.google.Chrome"));
  EXPECT_EQ(runs(), 1u);  // the failure is reused like any result
  platform.clock.advance(1s);
  EXPECT_FALSE(probe("com.google.Chrome"));
  EXPECT_EQ(runs(), 2u);
}

TEST_F(ProbeFixture, DeniedBrowserKeepsItsLastProbe) {
  last_probe =
      LastProbe{"com.apple.safari", platform.clock.monotonic_now(), TabAddress{"b.org", ""}};
  denied_until["com.google.chrome"] = platform.clock.monotonic_now() + 10s;
  EXPECT_FALSE(probe("com.google.Chrome"));
  EXPECT_EQ(last_probe->app_key, "com.apple.safari");
  EXPECT_EQ(runs(), 0u);
}

// Any address source gets the whole front window (its process, too) and the
// same reuse and back-off rules.
TEST(ProbeRules, HoldForEveryAddressSource) {
  testing::FakeLog log;
  testing::FakeClock clock{log};
  testing::FakeTabAddress source;
  source.asks = [](std::string_view identifier) { return identifier == "org.mozilla.firefox"; };
  AddressReading::Outcome outcome = AddressReading::Outcome::refused;
  source.read = [&](const ForegroundApp&) {
    return AddressReading{outcome, "https://Docs.Example.org/Guide/x"};
  };
  DeniedUntil denied_until;
  std::optional<LastProbe> last_probe;
  const auto probe = [&](const char* identifier) {
    return probe_tab_address(ForegroundApp{identifier, "Firefox", 31337}, denied_until, last_probe,
                             source, clock);
  };

  EXPECT_FALSE(probe("org.gnome.TextEditor"));  // not a browser it can ask
  EXPECT_TRUE(source.asked.empty());
  EXPECT_FALSE(probe("org.mozilla.firefox"));  // refused: left alone for ten minutes
  ASSERT_EQ(source.asked.size(), 1u);
  EXPECT_EQ(source.asked[0].pid, 31337);
  clock.advance(599s);
  EXPECT_FALSE(probe("org.mozilla.firefox"));
  EXPECT_EQ(source.asked.size(), 1u);

  clock.advance(1s);
  outcome = AddressReading::Outcome::read;
  EXPECT_EQ(probe("org.mozilla.firefox"), (TabAddress{"docs.example.org", "guide"}));
  outcome = AddressReading::Outcome::failed;
  EXPECT_EQ(probe("org.mozilla.firefox"), (TabAddress{"docs.example.org", "guide"}));  // reused
  EXPECT_EQ(source.asked.size(), 2u);
  clock.advance(2s);
  EXPECT_FALSE(probe("org.mozilla.firefox"));  // failed, not refused: asked again in 2 s
  clock.advance(2s);
  EXPECT_FALSE(probe("org.mozilla.firefox"));
  EXPECT_EQ(source.asked.size(), 4u);
}

}  // namespace
}  // namespace kelvora::tracker
