// The browsers card on Linux and what the privacy card says about the site,
// with the desktop's accessibility switch off, on, or not there.
#include "screens/linux_browsers_card.hpp"

#include <gtest/gtest.h>

#include "screens/browsers_card.hpp"
#include "screens/linked_screen.hpp"
#include "screens/pairing_screen.hpp"
#include "screens/privacy_card.hpp"
#include "tree_helpers.hpp"

namespace kelvora::screens {
namespace {

using namespace testing;

LinkedScreenInput on_linux(std::optional<bool> accessibility) {
  LinkedScreenInput input{"@ana", "linux", std::nullopt, std::nullopt, std::nullopt};
  input.accessibility = accessibility;
  return input;
}

const std::string ABOUT =
    "Kelvora can read the address of the open tab in Firefox, Chrome, Chromium, Brave, Edge, "
    "Vivaldi and Opera, so Google Docs counts as work and YouTube as a distraction. Without it "
    "every site is grey zone. It reads it through the desktop's accessibility switch, which also "
    "lets screen readers and other assistive programs see what every app shows; apps do a little "
    "more work while it is on.";

TEST(LinuxBrowsersCard, OffOffersTheOneButtonAndThePrivacyCardSaysNoSiteYet) {
  const Json screen = renderLinkedScreen(on_linux(false));
  EXPECT_EQ(outline(screen), (Outline{"div.row", "section.card", "section.card", "section.card",
                                      "span.spacer", "button"}));
  // The button sits on the title's row.
  EXPECT_EQ(outline(screen[2]["children"]), (Outline{"div.row", "p.muted.small"}));
  EXPECT_EQ(outline(screen[2]["children"][0]["children"]),
            (Outline{"strong", "span.spacer", "button.link"}));
  EXPECT_EQ(text_of(screen[2]), "BrowsersTurn on accessibility" + ABOUT);
  const Json* button = find_element(screen[2], "button", "link");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ((*button)["attrs"]["data-action"], ACTION_TURN_ON_ACCESSIBILITY);
  EXPECT_EQ(screen[3], privacyCard(false));
  EXPECT_NE(text_of(screen[3]).find("the site in your browser once accessibility is on"),
            std::string::npos);
}

TEST(LinuxBrowsersCard, OnTellsWhatChromiumBrowsersNeedAndTheSiteIsSeen) {
  const Json screen = renderLinkedScreen(on_linux(true));
  // What it gives and costs was said before the switch went on; the screen
  // in a session keeps to the window's height.
  EXPECT_EQ(outline(screen[2]["children"]), (Outline{"strong", "p.muted.small"}));
  EXPECT_EQ(text_of(screen[2]),
            "BrowsersAccessibility is on. Chrome, Chromium, Brave, Edge, Vivaldi and Opera read it "
            "only when they start: restart them once.");
  EXPECT_EQ(find_element(screen[2], "button", "link"), nullptr);
  EXPECT_EQ(screen[3], privacyCard(true));
  EXPECT_EQ(privacyCard(true), privacyCard());
}

TEST(LinuxBrowsersCard, NoSwitchNoCardAndOtherPlatformsKeepTheirTexts) {
  const Json none = renderLinkedScreen(on_linux(std::nullopt));
  EXPECT_EQ(outline(none),
            (Outline{"div.row", "section.card", "section.card", "span.spacer", "button"}));
  EXPECT_EQ(none[2], privacyCard(false));

  LinkedScreenInput mac = on_linux(false);
  mac.platform = "macos";
  const Json mac_screen = renderLinkedScreen(mac, browsers_card_for_any_platform);
  EXPECT_EQ(mac_screen[3], privacyCard());
  EXPECT_EQ(text_of(mac_screen[2]).find("accessibility"), std::string::npos);

  PairingScreenInput pairing;
  EXPECT_NE(renderPairingScreen(pairing).dump().find(privacyCard(true).dump()), std::string::npos);
  pairing.site_seen = false;
  EXPECT_NE(renderPairingScreen(pairing).dump().find(privacyCard(false).dump()), std::string::npos);
}

}  // namespace
}  // namespace kelvora::screens
