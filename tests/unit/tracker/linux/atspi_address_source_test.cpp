// The accessibility-bus address source as the probe sees it: which
// applications it asks, and what each kind of reading does to the probe's
// reuse and back-off. The reader itself runs against real browsers in
// tests/browser.
#include "tracker/linux/atspi/atspi_address_source.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "../fake_sources.hpp"
#include "common/unicode_text.hpp"
#include "session/classification_tables.hpp"
#include "tracker/linux/app_aliases.hpp"
#include "tracker/linux/atspi/browser_address_reader.hpp"
#include "tracker/tab_probe.hpp"

namespace kelvora::tracker::linux_desktop {
namespace {

using namespace std::chrono_literals;
using Kind = BrowserReading::Kind;

// Every Linux name of a browser the source asks reaches the classifier as
// one of its browsers, and the source asks it.
TEST(AtspiAddressSource, AsksEveryBrowserOfTheAliasTableAndNothingElse) {
  AtspiAddressSource source;
  const char* linux_names[] = {"firefox",
                               "firefox-esr",
                               "librewolf",
                               "firefox-developer-edition",
                               "firefox-nightly",
                               "chromium",
                               "chromium-browser",
                               "google-chrome",
                               "microsoft-edge",
                               "brave-browser",
                               "vivaldi-stable",
                               "opera",
                               "org.mozilla.firefox"};
  for (const char* name : linux_names) {
    const auto identifier = macos_identifier_for(name);
    ASSERT_TRUE(identifier) << name;
    EXPECT_TRUE(source.can_ask(*identifier)) << name;
    const auto& browsers = session::BROWSER_APPS;
    EXPECT_NE(std::find(browsers.begin(), browsers.end(), common::to_lower(*identifier)),
              browsers.end())
        << name << " is no browser for the classifier";
  }
  // GNOME Web under its own Linux identifiers.
  for (const char* epiphany : {"org.gnome.Epiphany", "epiphany"}) {
    EXPECT_TRUE(source.can_ask(epiphany)) << epiphany;
    const auto& browsers = session::BROWSER_APPS;
    EXPECT_NE(std::find(browsers.begin(), browsers.end(), common::to_lower(epiphany)),
              browsers.end())
        << epiphany;
  }
  for (const char* other : {"", "org.gnome.TextEditor", "com.apple.Safari", "code"})
    EXPECT_FALSE(source.can_ask(other)) << other;
}

// The probe over a source that answers with each kind of reading in turn.
// Nothing backs off: a browser without a tree (started before the switch
// was on) is asked again after the reuse time, so a restarted one is read
// at once.
TEST(AtspiAddressSource, EveryReadingWithoutAnAddressIsAskedAgainAfterTheReuseTime) {
  testing::FakeLog log;
  testing::FakeClock clock{log};
  testing::FakeTabAddress source;
  source.asks = [](std::string_view) { return true; };
  BrowserReading next{Kind::accessibility_off};
  source.read = [&](const ForegroundApp&) { return address_reading_of(next); };
  DeniedUntil denied_until;
  std::optional<LastProbe> last_probe;
  const auto probe = [&] {
    return probe_tab_address(ForegroundApp{"org.mozilla.firefox", "Firefox", 42}, denied_until,
                             last_probe, source, clock);
  };

  EXPECT_FALSE(probe());  // switch off: nothing, asked again after the reuse time
  clock.advance(2s);
  next = {Kind::no_address};
  EXPECT_FALSE(probe());
  clock.advance(2s);
  next = {Kind::address, "http://www.YouTube.com/shorts/x?t=1"};
  EXPECT_EQ(probe(), (TabAddress{"www.youtube.com", "shorts"}));
  EXPECT_EQ(source.asked.size(), 3u);

  clock.advance(2s);
  next = {Kind::no_tree};
  EXPECT_FALSE(probe());
  clock.advance(1s);
  EXPECT_FALSE(probe());  // reused
  EXPECT_EQ(source.asked.size(), 4u);
  clock.advance(1s);
  next = {Kind::address, "https://docs.google.com/document/d/1"};  // the browser restarted
  EXPECT_EQ(probe(), (TabAddress{"docs.google.com", "document"}));
  EXPECT_EQ(source.asked.size(), 5u);
  EXPECT_TRUE(denied_until.empty());
}

// A browser's own pages are no site, whatever host their address names.
TEST(AtspiAddressSource, BrowserPagesGiveNoAddress) {
  for (const char* page :
       {"chrome://newtab/", "chrome://new-tab-page/", "chrome-error://chromewebdata/",
        "chrome-extension://abcdefghijklmnop/popup.html", "CHROME://settings", "about:blank",
        "about:newtab", " about:preferences", "file:///home/me/notes.html",
        "file://server/share/a.html", "moz-extension://1234/page.html", "ephy-about:overview",
        "view-source:https://github.com/"}) {
    EXPECT_TRUE(is_browser_page(page)) << page;
    const AddressReading reading = address_reading_of({Kind::address, page});
    EXPECT_EQ(reading.outcome, AddressReading::Outcome::failed) << page;
  }
  for (const char* site :
       {"https://github.com/org/repo", "http://127.0.0.1:8765/docs/",
        "https://chrome.google.com/webstore", "https://about.gitlab.com/", "no scheme at all"})
    EXPECT_FALSE(is_browser_page(site)) << site;
  const AddressReading site = address_reading_of({Kind::address, "https://chromewebdata.example/"});
  EXPECT_EQ(site.outcome, AddressReading::Outcome::read);
}

}  // namespace
}  // namespace kelvora::tracker::linux_desktop
