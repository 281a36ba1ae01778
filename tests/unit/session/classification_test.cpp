#include "session/classification.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace kelvora::session {
namespace {

using Profiles = std::vector<std::string_view>;
const Profiles ALL = {"general", "code", "design", "study", "writing", "social"};
const Profiles ALL_BUT_SOCIAL = {"general", "code", "design", "study", "writing"};

constexpr const char* CHROME = "com.google.chrome";

ActivityInput app(std::string id) { return {.appId = std::move(id)}; }

ActivityInput tab(std::optional<std::string> domain,
                  std::optional<std::string> section = std::nullopt,
                  std::optional<std::string> title = std::nullopt, std::string browser = CHROME) {
  return {.appId = std::move(browser),
          .domain = std::move(domain),
          .section = std::move(section),
          .title = std::move(title)};
}

struct Case {
  const char* what;
  Profiles profiles;
  ActivityInput input;
  ActivityState expected;
};

void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases)
    for (std::string_view profile : c.profiles)
      EXPECT_EQ(state_text(classifyActivity(c.input, profile)), state_text(c.expected))
          << c.what << " under " << profile;
}

TEST(ClassifyActivity, ApplicationBranch) {
  expect_cases({
      {"editor", {"general", "code"}, app("com.microsoft.vscode"), ActivityState::work},
      {"editor",
       {"design", "study", "writing", "social"},
       app("com.microsoft.vscode"),
       ActivityState::unknown},
      {"common work app", ALL, app("com.microsoft.word"), ActivityState::work},
      {"AI app",
       {"general", "code", "study", "writing"},
       app("com.openai.chat"),
       ActivityState::work},
      {"AI app", {"design", "social"}, app("claude.exe"), ActivityState::unknown},
      {"design app", {"general", "design"}, app("figma.exe"), ActivityState::work},
      {"own bundle", ALL, app("app.kelvora.desktop"), ActivityState::neutral},
      {"own executable", ALL, app("kelvora.exe"), ActivityState::neutral},
      {"finder", ALL, app("com.apple.finder"), ActivityState::neutral},
      {"game launcher", ALL, app("com.valvesoftware.steam"), ActivityState::distract},
      {"empty id", ALL, app(""), ActivityState::unknown},
      {"blank id", ALL, app(" \t "), ActivityState::unknown},
      {"no suffix match", ALL, app("x.com.microsoft.word"), ActivityState::unknown},
      {"no prefix match", ALL, app("com.microsoft.word.helper"), ActivityState::unknown},
      {"case and Unicode space", ALL, app("\u00A0COM.Apple.Finder\u2003"), ActivityState::neutral},
  });
}

TEST(ClassifyActivity, PrefixPatterns) {
  expect_cases({
      {"jetbrains ide", {"general", "code"}, app("com.jetbrains.intellij"), ActivityState::work},
      {"jetbrains bare prefix", {"general", "code"}, app("com.jetbrains."), ActivityState::work},
      {"jetbrains ide",
       {"design", "study", "writing", "social"},
       app("com.jetbrains.pycharm"),
       ActivityState::unknown},
      {"no final dot", ALL, app("com.jetbrains"), ActivityState::unknown},
      {"premiere", {"general", "design"}, app("com.adobe.premierepro.24"), ActivityState::work},
  });
}

// Work is tested before neutral and distract.
TEST(ClassifyActivity, MessagingAppsAreWorkOnlyUnderSocial) {
  for (const char* id :
       {"com.tinyspeck.slackmacgap", "slack.exe", "com.microsoft.teams2", "ms-teams.exe"})
    expect_cases({{id, ALL_BUT_SOCIAL, app(id), ActivityState::neutral},
                  {id, {"social"}, app(id), ActivityState::work}});
  for (const char* id :
       {"ru.keepcoder.telegram", "whatsapp.exe", "com.hnc.discord", "com.facebook.archon"})
    expect_cases({{id, ALL_BUT_SOCIAL, app(id), ActivityState::distract},
                  {id, {"social"}, app(id), ActivityState::work}});
}

TEST(ClassifyActivity, BrowserDetectionIsByExactIdentifier) {
  expect_cases({
      {"chrome, capitals and trailing space",
       {"code"},
       tab("github.com", "", std::nullopt, "Com.Google.CHROME "),
       ActivityState::work},
      {"chrome beta is no browser", ALL,
       tab("github.com", "", std::nullopt, "com.google.chrome.beta"), ActivityState::unknown},
      {"beta ignores distracting domain", ALL,
       tab("youtube.com", "", std::nullopt, "com.google.chrome.beta"), ActivityState::unknown},
      {"windows browser",
       {"code"},
       tab("github.com", "", std::nullopt, "msedge.exe"),
       ActivityState::work},
      {"firefox without address or title", ALL,
       tab(std::nullopt, std::nullopt, std::nullopt, "org.mozilla.firefox"),
       ActivityState::unknown},
  });
}

TEST(ClassifyActivity, HostMatching) {
  expect_cases({
      {"www. prefix", {"code"}, tab("www.youtube.com", "watch"), ActivityState::distract},
      {"mobile subdomain", {"code"}, tab("m.youtube.com", "watch"), ActivityState::distract},
      {"same letters, no dot", {"code"}, tab("notyoutube.com", "watch"), ActivityState::unknown},
      {"host trimmed and lowered",
       {"code"},
       tab("  WWW.YouTube.COM\n", ""),
       ActivityState::distract},
      {"short link", ALL, tab("youtu.be", "abc"), ActivityState::distract},
      {"language subdomain",
       {"general", "study"},
       tab("en.wikipedia.org", "wiki"),
       ActivityState::work},
      {"wikipedia outside study",
       {"code", "design", "writing", "social"},
       tab("en.wikipedia.org", "wiki"),
       ActivityState::unknown},
      {"loopback name", {"general", "code"}, tab("localhost", ""), ActivityState::work},
      {"loopback address", {"code"}, tab("127.0.0.1", "api"), ActivityState::work},
      {"loopback outside code", {"design", "social"}, tab("localhost", ""), ActivityState::unknown},
      {"common work site", ALL, tab("docs.google.com", "document"), ActivityState::work},
      {"jira cloud site", ALL, tab("acme.atlassian.net", "jira"), ActivityState::work},
      {"google host is no google.com", ALL, tab("google.com", "search"), ActivityState::unknown},
      {"AI site",
       {"general", "code", "study", "writing"},
       tab("chatgpt.com", "c"),
       ActivityState::work},
      {"AI site", {"design", "social"}, tab("claude.ai", "chat"), ActivityState::unknown},
  });
}

TEST(ClassifyActivity, OnlyOneLeadingWwwIsRemoved) {
  // "www." alone leaves no host, so the title decides; "www.www." leaves "www.".
  expect_cases({
      {"www. only", ALL, tab("www.", "", "Notion"), ActivityState::work},
      {"www.www.", ALL, tab("www.www.", "", "Notion"), ActivityState::unknown},
  });
}

// The section rule comes before the work domains.
TEST(ClassifyActivity, DistractingSections) {
  expect_cases({
      {"instagram reels", {"social"}, tab("instagram.com", "reels"), ActivityState::distract},
      {"instagram reels, spaced capitals",
       {"social"},
       tab("www.instagram.com", " Reels "),
       ActivityState::distract},
      {"instagram subdomain reels",
       {"social"},
       tab("m.instagram.com", "explore"),
       ActivityState::distract},
      {"instagram profile", {"social"}, tab("instagram.com", "someone"), ActivityState::work},
      {"instagram root", {"social"}, tab("instagram.com", ""), ActivityState::work},
      {"instagram, no section",
       {"social"},
       tab("instagram.com", std::nullopt),
       ActivityState::work},
      {"instagram section is exact",
       {"social"},
       tab("instagram.com", "reelsx"),
       ActivityState::work},
      {"facebook watch", {"social"}, tab("facebook.com", "watch"), ActivityState::distract},
      {"facebook groups", {"social"}, tab("facebook.com", "groups"), ActivityState::work},
      {"tiktok root", {"social"}, tab("tiktok.com", ""), ActivityState::distract},
      {"tiktok for you", {"social"}, tab("www.tiktok.com", "foryou"), ActivityState::distract},
      {"tiktok profile", {"social"}, tab("tiktok.com", "@someone"), ActivityState::work},
      {"tiktok, no section", {"social"}, tab("tiktok.com", std::nullopt), ActivityState::work},
      {"tiktok elsewhere", ALL_BUT_SOCIAL, tab("tiktok.com", "@someone"), ActivityState::distract},
      {"tiktok elsewhere, no section", ALL_BUT_SOCIAL, tab("tiktok.com", std::nullopt),
       ActivityState::distract},
      {"sections of other sites", ALL, tab("reddit.com", "explore"), ActivityState::distract},
  });
}

// Work domains come before distracting domains.
TEST(ClassifyActivity, WorkDomainsBeforeDistractingOnes) {
  expect_cases({
      {"youtube studio", {"social"}, tab("studio.youtube.com", "channel"), ActivityState::work},
      {"youtube studio", ALL_BUT_SOCIAL, tab("studio.youtube.com", "channel"),
       ActivityState::distract},
      {"telegram web", {"social"}, tab("web.telegram.org", "k"), ActivityState::work},
      {"telegram web", ALL_BUT_SOCIAL, tab("web.telegram.org", "k"), ActivityState::distract},
      {"x", {"social"}, tab("x.com", "home"), ActivityState::work},
      {"x is not box.com", ALL, tab("box.com", "home"), ActivityState::unknown},
  });
}

TEST(ClassifyActivity, TitlesOnlyForABrowserWithoutHost) {
  expect_cases({
      {"work and distracting keywords", ALL, tab("", "", "Notion – YouTube"), ActivityState::work},
      {"no domain, both keywords", ALL, tab(std::nullopt, std::nullopt, "YouTube | notion"),
       ActivityState::work},
      {"distracting keyword only", ALL, tab("", "", "Funny cats - YouTube"),
       ActivityState::distract},
      {"keyword anywhere", ALL, tab("", "", "my google docs"), ActivityState::work},
      {"profile keyword",
       {"general", "code"},
       tab(std::nullopt, std::nullopt, "GitHub"),
       ActivityState::work},
      {"profile keyword elsewhere",
       {"design", "study", "writing", "social"},
       tab(std::nullopt, std::nullopt, "GitHub"),
       ActivityState::unknown},
      {"social keyword beats distracting",
       {"social"},
       tab("", "", "Instagram"),
       ActivityState::work},
      {"no title", ALL, tab("", ""), ActivityState::unknown},
      {"empty title", ALL, tab("", "", ""), ActivityState::unknown},
      {"blank title", ALL, tab("", "", "   "), ActivityState::unknown},
      {"unlisted host, work title", ALL, tab("example.com", "", "Notion"), ActivityState::unknown},
      {"distracting host, work title", ALL, tab("youtube.com", "", "Notion"),
       ActivityState::distract},
      {"title of an app is ignored",
       ALL,
       {.appId = "com.apple.finder", .title = "YouTube"},
       ActivityState::neutral},
      {"domain of an app is ignored",
       ALL,
       {.appId = "foo.app", .domain = "docs.google.com"},
       ActivityState::unknown},
  });
}

TEST(ClassifyActivity, UnknownProfileUsesCommonListsOnly) {
  const Profiles unknown = {"", "marketing", "Code", "general "};
  expect_cases({
      {"common app", unknown, app("com.microsoft.word"), ActivityState::work},
      {"profile app", unknown, app("com.microsoft.vscode"), ActivityState::unknown},
      {"slack", unknown, app("slack.exe"), ActivityState::neutral},
      {"telegram", unknown, app("telegram.exe"), ActivityState::distract},
      {"common site", unknown, tab("docs.google.com", "d"), ActivityState::work},
      {"profile site", unknown, tab("github.com", ""), ActivityState::unknown},
      {"distracting site", unknown, tab("www.youtube.com", ""), ActivityState::distract},
      {"instagram reels", unknown, tab("instagram.com", "reels"), ActivityState::distract},
      {"common title", unknown, tab("", "", "Trello board"), ActivityState::work},
      {"profile title", unknown, tab("", "", "Figma"), ActivityState::unknown},
  });
}

TEST(ClassifyActivity, InvalidUtf8NeverCrashesOrMatches) {
  const std::string bad[] = {"\xff", "\xc3(", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80\x80\x80"};
  for (const std::string& junk : bad) {
    for (std::string_view profile : ALL) {
      EXPECT_EQ(classifyActivity(app(junk), profile), ActivityState::unknown);
      EXPECT_EQ(classifyActivity(app("com.microsoft.word" + junk), profile),
                ActivityState::unknown);
      EXPECT_EQ(classifyActivity(tab(junk, junk, junk), profile), ActivityState::unknown);
      EXPECT_EQ(classifyActivity(tab("github.com" + junk, junk), profile), ActivityState::unknown);
      EXPECT_EQ(classifyActivity(tab("", junk, junk, junk + CHROME), profile),
                ActivityState::unknown);
    }
  }
  // A repaired title still matches its valid part.
  EXPECT_EQ(classifyActivity(tab("", "", "\xff YouTube \xc3"), "code"), ActivityState::distract);
}

TEST(ApplyIdle, ThresholdAndNonNumbers) {
  constexpr double INF = std::numeric_limits<double>::infinity();
  const double idle = TIMELINE_SETTINGS.idleAfterSec;
  const struct {
    ActivityState state;
    std::optional<double> idleSec;
    ActivityState expected;
  } cases[] = {
      {ActivityState::work, idle, ActivityState::idle},
      {ActivityState::work, idle - 0.01, ActivityState::work},
      {ActivityState::neutral, idle - 0.1, ActivityState::neutral},
      {ActivityState::distract, 1e9, ActivityState::idle},
      {ActivityState::unknown, 0.0, ActivityState::unknown},
      {ActivityState::work, -5.0, ActivityState::work},
      {ActivityState::work, std::nullopt, ActivityState::work},
      {ActivityState::distract, std::nan(""), ActivityState::distract},
      {ActivityState::work, INF, ActivityState::work},
      {ActivityState::work, -INF, ActivityState::work},
  };
  for (const auto& c : cases)
    EXPECT_EQ(applyIdle(c.state, c.idleSec), c.expected)
        << state_text(c.state) << " " << (c.idleSec ? std::to_string(*c.idleSec) : "none");
  EXPECT_EQ(applyIdle(ActivityState::work, 10.0, {.idleAfterSec = 10}), ActivityState::idle);
}

TEST(MatchingPredicates, Rules) {
  const std::string_view apps[] = {"com.jetbrains.*", "code.exe"};
  EXPECT_TRUE(matchesAppList("com.jetbrains.goland", apps));
  EXPECT_TRUE(matchesAppList("code.exe", apps));
  EXPECT_FALSE(matchesAppList("vscode.exe", apps));
  EXPECT_FALSE(matchesAppList("", apps));
  const std::string_view sites[] = {"x.com", "web.telegram.org"};
  EXPECT_TRUE(matchesDomainList("x.com", sites));
  EXPECT_TRUE(matchesDomainList("a.b.x.com", sites));
  EXPECT_FALSE(matchesDomainList("box.com", sites));
  EXPECT_FALSE(matchesDomainList("telegram.org", sites));
  EXPECT_FALSE(matchesDomainList("", sites));
  EXPECT_FALSE(matchesDomainList("x.com.evil", sites));
  EXPECT_TRUE(isDistractingSection("tiktok.com", ""));
  EXPECT_FALSE(isDistractingSection("instagram.com", ""));
  EXPECT_FALSE(isDistractingSection("youtube.com", "watch"));
  const std::string_view keywords[] = {"telegram web"};
  EXPECT_TRUE(titleHasKeyword("my telegram web chat", keywords));
  EXPECT_FALSE(titleHasKeyword("Telegram Web", keywords));  // callers lower-case first
  EXPECT_FALSE(titleHasKeyword("", keywords));
}

}  // namespace
}  // namespace kelvora::session
