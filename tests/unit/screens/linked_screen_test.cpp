#include "screens/linked_screen.hpp"

#include <gtest/gtest.h>

#include "screens/autostart_card.hpp"
#include "screens/browsers_card.hpp"
#include "screens/element.hpp"
#include "screens/icons.hpp"
#include "screens/privacy_card.hpp"
#include "screens/state_labels.hpp"
#include "tree_helpers.hpp"

namespace kelvora::screens {
namespace {

using namespace testing;

LinkedScreenInput waiting() { return {"@ana", "linux", std::nullopt, std::nullopt, false}; }

LinkedScreenInput recording(std::optional<NowActivity> now, StateTotals totals = {}) {
  LinkedScreenInput input = waiting();
  input.session = SessionView{125.3, std::move(now), totals};
  return input;
}

const Json& session_card(const Json& screen) { return screen.at(1); }
const Json& bar(const Json& screen) { return *find_element(screen, "div", "bar"); }

TEST(LinkedScreen, WaitingOnLinuxWithAutostartKnown) {
  const Json screen = renderLinkedScreen(waiting());
  EXPECT_EQ(outline(screen), (Outline{"div.row", "section.card", "section.card", "span.spacer",
                                      "section.card", "button"}));
  // The brand and the account share the first row, which marks the screen.
  EXPECT_EQ(outline(screen[0]["children"]), (Outline{"div.brand", "span.spacer", "p.muted.small"}));
  EXPECT_EQ(screen[0]["attrs"]["data-screen"], "linked");
  EXPECT_EQ(screen[0]["children"][0], brandMark());
  EXPECT_EQ(text_of(screen[0]["children"][2]), "Linked to @ana");
  const Json& card = screen[1];
  EXPECT_EQ(outline(card["children"]), (Outline{"div.row", "p.muted"}));
  EXPECT_EQ(card["children"][0]["children"][0], icon(Icon::laptop));
  EXPECT_EQ(text_of(card),
            "Waiting for a session"
            "Start a duel or a solo session on your phone. This computer joins on its own; you can "
            "close this window.");
  EXPECT_EQ(screen[2], privacyCard(false));  // the switch unknown: no site is read
  EXPECT_EQ(screen[4], autostartCard(false, "linux"));
  EXPECT_EQ(screen[5].dump(),
            R"({"tag":"button","attrs":{"type":"button","class":"","data-action":"unlink"},)"
            R"("children":["Unlink this computer"]})");
}

TEST(LinkedScreen, MacosAddsTheBrowsersCardAndAnErrorFollowsThePrivacyCard) {
  LinkedScreenInput input = waiting();
  input.platform = "macos";
  input.error = "No connection to Kelvora. Retrying...";
  const Json screen = renderLinkedScreen(input, browsers_card_for_any_platform);
  EXPECT_EQ(outline(screen), (Outline{"div.row", "section.card", "section.card", "section.card",
                                      "p.error.small", "span.spacer", "section.card", "button"}));
  EXPECT_EQ(outline(screen[2]["children"]), (Outline{"strong", "p.muted.small"}));
  EXPECT_EQ(text_of(screen[2]),
            "BrowsersWhen macOS asks whether Kelvora may control your browser, allow it. Kelvora "
            "reads only the "
            "address of the open tab, so Google Docs counts as work and YouTube as a distraction. "
            "Without it every "
            "site is grey zone. Firefox is not supported yet.");
  EXPECT_EQ(screen[3], privacyCard());
  EXPECT_EQ(text_of(screen[4]), "No connection to Kelvora. Retrying...");
}

// The Linux program's own choice knows no macOS card: a "macos" input draws
// the screen without one, as on any platform other than Linux.
TEST(LinkedScreen, TheLinuxChoiceDrawsNoMacosCard) {
  LinkedScreenInput input = waiting();
  input.platform = "macos";
  EXPECT_EQ(linux_browsers_card_for(input), nullptr);
  const Json screen = renderLinkedScreen(input);
  EXPECT_EQ(outline(screen), (Outline{"div.row", "section.card", "section.card", "span.spacer",
                                      "section.card", "button"}));
  EXPECT_EQ(screen[2], privacyCard());
  EXPECT_EQ(browsers_card_for_any_platform(input), browsers_card());
}

TEST(LinkedScreen, UnknownAutostartLeavesTheCardOutAndTheButtonFollowsTheSpacer) {
  LinkedScreenInput input = waiting();
  input.autostart = std::nullopt;
  const Json screen = renderLinkedScreen(input);
  EXPECT_EQ(outline(screen),
            (Outline{"div.row", "section.card", "section.card", "span.spacer", "button"}));
  EXPECT_EQ(find_element(screen, "input", ""), nullptr);
}

TEST(AutostartCard, CheckboxIsCheckedOnlyWhenEnabled) {
  const Json on = autostartCard(true, "macos");
  EXPECT_EQ(
      on["children"][0].dump(),
      R"({"tag":"label","attrs":{"class":"row","for":"autostart"},"children":[)"
      R"({"tag":"input","attrs":{"type":"checkbox","id":"autostart","checked":"","data-action":"toggle-autostart"},"children":[]},)"
      R"({"tag":"strong","attrs":{},"children":["Open at login"]}]})");
  EXPECT_EQ(
      text_of(on["children"][1]),
      "Starts hidden in the menu bar, so sessions from your phone always count this computer.");
  // Elsewhere the program waits in the tray.
  EXPECT_EQ(text_of(autostartCard(true, "linux")["children"][1]),
            "Starts hidden in the tray, so sessions from your phone always count this computer.");
  EXPECT_EQ(on["children"][1]["attrs"]["class"], "muted small");
  const Json off = autostartCard(false, "linux");
  EXPECT_EQ(off["children"][0]["children"][0]["attrs"].dump(),
            R"({"type":"checkbox","id":"autostart","data-action":"toggle-autostart"})");
}

TEST(AutostartCard, WhereTheDesktopOpensNoLoginItemsTheCheckedCardSaysWhatToAdd) {
  const std::string hint = "Sway does not open login items: add it to your sway config.";
  const Json on = autostartCard(true, "linux", hint);
  ASSERT_EQ(on["children"].size(), 3u);
  EXPECT_EQ(text_of(on["children"][2]), hint);
  EXPECT_EQ(on["children"][2]["attrs"]["class"], "error small");
  EXPECT_EQ(autostartCard(false, "linux", hint)["children"].size(), 2u)
      << "nothing to add while off";
  EXPECT_EQ(autostartCard(true, "linux")["children"].size(), 2u);
}

TEST(PrivacyCard, TextWithItsInnerQuotes) {
  const Json card = privacyCard();
  EXPECT_EQ(outline(card["children"]), (Outline{"div.row", "p.muted.small"}));
  EXPECT_EQ(card["children"][0]["children"][0], icon(Icon::shield_with_check));
  EXPECT_EQ(text_of(card["children"][0]), "What Kelvora sees here");
  EXPECT_EQ(text_of(card["children"][1]),
            "Only during a session: which app is in front, the site in your browser, and whether "
            "you are typing. "
            "Never the screen or what you type. App and site names stay on this computer; Kelvora "
            "gets only "
            "\"working\", \"distracted\" or \"idle\".");
}

TEST(SessionCard, BeforeTheFirstSampleTheChipReadsStarting) {
  const Json screen = renderLinkedScreen(recording(std::nullopt));
  const Json& card = session_card(screen);
  EXPECT_EQ(outline(card["children"]), (Outline{"div.row", "div.row", "div"}));
  EXPECT_EQ(card["children"][0]["children"][0], icon(Icon::monitor_and_phone));
  EXPECT_EQ(text_of(card["children"][0]), "In a session");
  // The time left and the chip share a row.
  const Json& time_row = card["children"][1];
  EXPECT_EQ(outline(time_row["children"]), (Outline{"div.big", "span.chip"}));
  EXPECT_EQ(text_of(time_row["children"][0]), "2:06 left");
  EXPECT_EQ(
      time_row["children"][1].dump(),
      R"({"tag":"span","attrs":{"class":"chip","role":"status"},"children":["Starting..."]})");
}

TEST(SessionCard, WhileTheDesktopLetsNoSampleThroughTheChipSaysSoAndTheNoticeWhy) {
  // GNOME before the login that loads the extension: nothing is recorded.
  LinkedScreenInput input = recording(std::nullopt);
  input.tracking_notice = "To record the app in front, log out and in once.";
  const Json screen = renderLinkedScreen(input);
  const Json& time_row = session_card(screen)["children"][1];
  EXPECT_EQ(text_of(time_row["children"][1]), "Not recording yet");
  EXPECT_EQ(text_of(screen.at(2)), *input.tracking_notice) << "the reason, right below";

  // Once a sample came, the chip shows its state whatever the notice.
  input.session->now = NowActivity{"Code", std::nullopt, "work"};
  const Json later = renderLinkedScreen(input);
  EXPECT_EQ(text_of(session_card(later)["children"][1]["children"][1]), "Working");
}

TEST(SessionCard, ChipAndNowLineFollowTheLastSample) {
  const struct {
    NowActivity now;
    const char* chip_class;
    std::string_view chip_text;
    const char* now_line;
  } cases[] = {
      {{"Notes", std::nullopt, "work"}, "chip work", "Working", "Now: Notes. Seen only here."},
      {{"Notes", "", "neutral"}, "chip neutral", "Neutral", "Now: Notes. Seen only here."},
      {{"Safari", "youtube.com", "distract"},
       "chip distract",
       "Distracted",
       "Now: Safari (youtube.com). Seen only here."},
      {{"Code", "", "unknown"}, "chip unknown", "Grey zone", "Now: Code. Seen only here."},
      {{"Code", "", "idle"}, "chip idle", IDLE_LABEL, "Now: Code. Seen only here."},
      // A state text that names no state never becomes a class of its own.
      {{"X", "", "evil\" onclick"}, "chip unknown", "Grey zone", "Now: X. Seen only here."},
  };
  for (const auto& c : cases) {
    const Json screen = renderLinkedScreen(recording(c.now));
    const Json& card = session_card(screen);
    ASSERT_EQ(outline(card["children"]).size(), 4u) << c.now_line;
    const Json& chip = card["children"][1]["children"][1];
    EXPECT_EQ(chip["attrs"].dump(), Json({{"class", c.chip_class}, {"role", "status"}}).dump());
    EXPECT_EQ(text_of(chip), c.chip_text);
    EXPECT_EQ(card["children"][2]["attrs"]["class"], "muted small");
    EXPECT_EQ(text_of(card["children"][2]), c.now_line);
  }
}

// The names come from other programs: each is isolated in the sentence,
// cleaned of control and direction characters, and cut short.
TEST(SessionCard, NowLineIsolatesAndCleansOutsideNames) {
  const std::string long_name(3000, 'W');
  const struct {
    NowActivity now;
    std::vector<std::string> names;  // as shown, in order
  } cases[] = {
      {{"Term\u202e[31m.ereh", "", "work"}, {"Term[31m.ereh"}},
      {{"\x1b[31mRed\x07\u0085", "a\u2067b\u2069.com", "work"}, {"[31mRed", "ab.com"}},
      {{"\u05e2\u05d1\u05e8\u05d9\u05ea", std::nullopt, "work"},
       {"\u05e2\u05d1\u05e8\u05d9\u05ea"}},
      {{"bad\xff<b>x</b>", "", "work"}, {"bad\ufffd<b>x</b>"}},
      {{long_name, long_name, "work"},
       {std::string(80, 'W') + "\u2026", std::string(80, 'W') + "\u2026"}},
  };
  for (const auto& c : cases) {
    const Json line = session_card(renderLinkedScreen(recording(c.now)))["children"][2];
    std::vector<std::string> names;
    for (const Json& child : line["children"]) {
      if (child.is_object()) {
        EXPECT_EQ(child["tag"], "bdi");
        names.push_back(text_of(child));
      }
    }
    EXPECT_EQ(names, c.names);
    EXPECT_TRUE(text_of(line).starts_with("Now: "));
    EXPECT_TRUE(text_of(line).ends_with(". Seen only here."));
  }
}

TEST(SessionCard, TimeLeftNeverGoesBelowZero) {
  LinkedScreenInput input = recording(std::nullopt);
  for (const double left : {-3.0, std::nan(""), -1e308}) {
    input.session->leftSec = left;
    const Json screen = renderLinkedScreen(input);
    EXPECT_EQ(text_of(session_card(screen)["children"][1]["children"][0]), "0:00 left") << left;
  }
  input.session->leftSec = 3725.2;
  const Json screen = renderLinkedScreen(input);
  EXPECT_EQ(text_of(session_card(screen)["children"][1]["children"][0]), "1:02:06 left");
}

TEST(TotalsBlock, AllZeroGivesAnEmptyBarAndZeroMinutes) {
  const Json screen = renderLinkedScreen(recording(std::nullopt));
  const Json block = session_card(screen)["children"][2];
  const std::string sentence =
      "This computer: 0 min working, 0 min distracted, 0 min grey or idle.";
  EXPECT_EQ(block.dump(),
            Json({{"tag", "div"},
                  {"attrs", Json::object()},
                  {"children",
                   {{{"tag", "div"},
                     {"attrs", {{"class", "bar"}, {"role", "img"}, {"aria-label", sentence}}},
                     {"children", Json::array()}},
                    {{"tag", "p"},
                     {"attrs", {{"class", "muted small"}, {"style", "margin-top:6px"}}},
                     {"children", {sentence}}}}}})
                .dump());
}

TEST(TotalsBlock, BarSpansInStateOrderWithUnroundedShares) {
  const struct {
    StateTotals totals;
    std::vector<std::pair<std::string, std::string>> spans;  // class, style
  } cases[] = {
      {{.neutral = 42}, {{"neutral", "width:100%"}}},
      // A single state is the whole bar, whatever its seconds.
      {{.work = 0.007}, {{"work", "width:100%"}}},
      {{.idle = 10.530266755553463}, {{"idle", "width:100%"}}},
      {{.work = 1, .neutral = 1, .distract = 1, .unknown = 1},
       {{"work", "width:25%"},
        {"neutral", "width:25%"},
        {"unknown", "width:25%"},
        {"distract", "width:25%"}}},
      {{.work = 10, .distract = 10, .idle = 10},
       {{"work", "width:33.33333333333333%"},
        {"idle", "width:33.33333333333333%"},
        {"distract", "width:33.33333333333333%"}}},
      {{.work = 1, .neutral = 0, .distract = 2, .unknown = 0.5, .idle = 0.5},
       {{"work", "width:25%"},
        {"unknown", "width:12.5%"},
        {"idle", "width:12.5%"},
        {"distract", "width:50%"}}},
      // Bad totals count as nothing; the others still share the whole bar.
      {{.work = -5, .neutral = std::nan(""), .distract = 3}, {{"distract", "width:100%"}}},
  };
  for (const auto& c : cases) {
    const Json screen = renderLinkedScreen(recording(std::nullopt, c.totals));
    const Json& spans = bar(screen)["children"];
    ASSERT_EQ(spans.size(), c.spans.size());
    for (size_t i = 0; i < spans.size(); ++i) {
      EXPECT_EQ(spans[i]["tag"], "span");
      EXPECT_EQ(spans[i]["attrs"].dump(),
                Json({{"class", c.spans[i].first}, {"style", c.spans[i].second}}).dump());
    }
  }
}

TEST(TotalsBlock, OnlyNeutralTimeStillSaysZeroMinutesThreeTimes) {
  const Json screen = renderLinkedScreen(recording(std::nullopt, {.neutral = 3600}));
  const std::string sentence =
      "This computer: 0 min working, 0 min distracted, 0 min grey or idle.";
  EXPECT_EQ(bar(screen)["attrs"]["aria-label"], sentence);
  EXPECT_EQ(text_of(session_card(screen)["children"][2]["children"][1]), sentence);
}

TEST(LinkedScreen, InvalidUtf8FromOutsideStillGivesATree) {
  LinkedScreenInput input = recording(NowActivity{"Not\xC3s", "a\xff.com", "work"});
  input.account = "@\xE2\x82";
  const Json screen = renderLinkedScreen(input);
  EXPECT_NO_THROW((void)screen.dump());
  EXPECT_EQ(text_of(screen[0]["children"][2]), "Linked to @\xEF\xBF\xBD");
}

}  // namespace
}  // namespace kelvora::screens
