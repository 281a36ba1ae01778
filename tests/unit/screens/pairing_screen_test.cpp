#include "screens/pairing_screen.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "screens/element.hpp"
#include "screens/icons.hpp"
#include "screens/privacy_card.hpp"
#include "screens/qr_symbol.hpp"
#include "tree_helpers.hpp"

namespace kelvora::screens {
namespace {

using namespace testing;

PairingScreenInput with_code(std::optional<std::string> error = std::nullopt) {
  return {link::PairingCode{"ABCD1234", "secret-never-shown", 1'000'000}, std::move(error),
          454'600};
}

const Json& code_card(const Json& screen) { return screen.at(3); }

TEST(PairingScreen, FixedPartsInOrder) {
  const Json screen = renderPairingScreen(with_code());
  EXPECT_EQ(outline(screen),
            (Outline{"div.brand", "h1", "p.muted", "section.card", "section.card"}));
  EXPECT_EQ(screen[0], mark_screen(brandMark(), "pairing"));
  EXPECT_EQ(text_of(screen[1]), "Link this computer");
  EXPECT_EQ(text_of(screen[2]),
            "On your phone, open Kelvora, then Settings, Computer, Link a computer, and enter this "
            "code.");
  EXPECT_EQ(screen[4], privacyCard());
}

// While a new code is asked for, "New code" cannot be pressed again and the
// row says so; after a failed request without a code the row says when.
TEST(PairingScreen, AskingForACodeAndAFailedTryShowInTheRow) {
  setenv("TZ", "UTC", 1);
  tzset();
  struct Case {
    bool requesting;
    std::optional<int64_t> failed_at_ms;
    bool with_code;
    std::string row_text;
  };
  const Case cases[] = {
      {true, std::nullopt, false, "Asking for a new code..."},
      {true, 1'800'000'003'000, true, "Asking for a new code..."},
      {false, 1'800'000'003'000, false, "Last tried at 08:00:03"},
      {false, 1'800'000'003'000, true, "Code expires in 9:05"},  // a code on show: its countdown
  };
  for (const Case& c : cases) {
    PairingScreenInput input = c.with_code ? with_code() : PairingScreenInput{};
    input.requesting = c.requesting;
    input.failed_at_ms = c.failed_at_ms;
    const Json screen = renderPairingScreen(input);
    const Json& card = code_card(screen);
    const Json& row = card["children"][card["children"].size() - 1];
    EXPECT_EQ(text_of(row["children"][0]), c.row_text);
    const Json& attrs = row["children"][2]["attrs"];
    EXPECT_EQ(attrs.contains("disabled"), c.requesting);
    EXPECT_EQ(attrs.value("aria-busy", "false"), c.requesting ? "true" : "false");
  }
  unsetenv("TZ");
  tzset();
}

TEST(PairingScreen, WithoutACodeShowsDotsNoQrNoHintAndAnEmptyCountdown) {
  const Json screen = renderPairingScreen({std::nullopt, std::nullopt, 454'600});
  const Json& card = code_card(screen);
  EXPECT_EQ(outline(card["children"]), (Outline{"div.code", "div.row"}));
  EXPECT_EQ(
      card["children"][0].dump(),
      R"({"tag":"div","attrs":{"class":"code","role":"text","tabindex":"0","aria-label":"Pairing code"},"children":["..."]})");
  const Json& row = card["children"][1];
  EXPECT_EQ(outline(row["children"]), (Outline{"span.muted.small", "span.spacer", "button.link"}));
  EXPECT_TRUE(row["children"][0]["children"].empty());
  EXPECT_EQ(
      row["children"][2].dump(),
      R"({"tag":"button","attrs":{"type":"button","class":"link","data-action":"new-code"},"children":["New code"]})");
}

TEST(PairingScreen, WithACodeAndAnErrorTheErrorStandsBetweenHintAndRow) {
  const Json screen = renderPairingScreen(with_code("Could not reach Kelvora. Retrying..."));
  const Json& parts = code_card(screen)["children"];
  EXPECT_EQ(outline(parts),
            (Outline{"div.code", "div.qr", "p.muted.small", "p.error.small", "div.row"}));
  EXPECT_EQ(text_of(parts[0]), "ABCD-1234");
  EXPECT_EQ(parts[2]["attrs"].dump(), R"({"class":"muted small","style":"text-align:center"})");
  EXPECT_EQ(text_of(parts[2]), "Or scan it with your phone camera.");
  EXPECT_EQ(text_of(parts[3]), "Could not reach Kelvora. Retrying...");
  EXPECT_EQ(text_of(parts[4]["children"][0]), "Code expires in 9:05");
  EXPECT_EQ(screen.dump().find("secret-never-shown"), std::string::npos);
}

TEST(PairingScreen, TheCanvasCarriesTheGridOfThePairingAddress) {
  const Json screen = renderPairingScreen(with_code());
  const Json* box = find_element(screen, "div", "qr");
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->at("children").size(), 1u);
  const Json& canvas = box->at("children")[0];
  EXPECT_EQ(canvas["tag"], "canvas");
  EXPECT_EQ(canvas["attrs"].dump(), R"({"aria-label":"QR code that opens Kelvora on your phone"})");
  EXPECT_TRUE(canvas["children"].empty());
  EXPECT_EQ(canvas["qr"], Json(qr_grid("kelvora://settings/computer?code=ABCD1234")));
}

TEST(PairingScreen, AnEmptyErrorTextShowsNoParagraph) {
  const Json screen = renderPairingScreen(with_code(""));
  EXPECT_EQ(find_element(screen, "p", "error small"), nullptr);
}

TEST(PairingScreen, ExtremeTimesStillGiveACountdown) {
  PairingScreenInput input = with_code();
  input.pairing->expiresAt = std::numeric_limits<int64_t>::min();
  input.now_ms = std::numeric_limits<int64_t>::max();
  const Json screen = renderPairingScreen(input);
  EXPECT_EQ(text_of(code_card(screen)["children"][3]["children"][0]), "Code expires in 0:00");
}

}  // namespace
}  // namespace kelvora::screens
