#include "screens/pairing_screen.hpp"

#include <limits>

#include "screens/card.hpp"
#include "screens/element.hpp"
#include "screens/error_line.hpp"
#include "screens/formats.hpp"
#include "screens/icons.hpp"
#include "screens/privacy_card.hpp"
#include "screens/qr_symbol.hpp"

namespace kelvora::screens {
namespace {

int64_t millisecondsLeft(int64_t expiresAt, int64_t nowMs) {
  int64_t left = 0;
  if (!__builtin_sub_overflow(expiresAt, nowMs, &left)) return left;
  return expiresAt > nowMs ? std::numeric_limits<int64_t>::max()
                           : std::numeric_limits<int64_t>::min();
}

Json qrBox(const link::PairingCode& pairing) {
  Json canvas = el("canvas", {{"aria-label", "QR code that opens Kelvora on your phone"}});
  canvas["qr"] = qrGrid(pairingQrContent(pairing.code));
  return el("div", {{"class", "qr"}}, {canvas});
}

// The row's text: the countdown; while a code is asked for, that; after a
// failed request without a code, when it was tried (each try shows anew).
std::string rowText(const PairingScreenInput& input, std::optional<int64_t> msLeft) {
  if (input.requesting) return "Asking for a new code...";
  if (!input.pairing && input.failedAtMs) return lastTriedText(*input.failedAtMs);
  return countdownText(msLeft);
}

// "New code", which cannot be pressed again while its request runs.
Json newCodeButton(bool requesting) {
  Json button = screens::button("link", ACTION_NEW_CODE, "New code");
  if (requesting) {
    button["attrs"]["disabled"] = "";
    button["attrs"]["aria-busy"] = "true";
  }
  return button;
}

Json codeCard(const PairingScreenInput& input) {
  const auto& pairing = input.pairing;
  const std::optional<std::string> code = pairing ? std::optional(pairing->code) : std::nullopt;
  const std::optional<int64_t> msLeft =
      pairing ? std::optional(millisecondsLeft(pairing->expiresAt, input.nowMs)) : std::nullopt;
  const std::string shownCode = formatPairingCode(code);
  return card({
      // Reachable by Tab, so that a screen reader user can hear it again.
      el("div",
         {{"class", "code"},
          {"role", "text"},
          {"tabindex", "0"},
          {"aria-label", code ? "Pairing code " + spokenPairingCode(code) : "Pairing code"}},
         {shownCode}),
      pairing ? qrBox(*pairing) : nullptr,
      pairing ? el("p", {{"class", "muted small"}, {"style", "text-align:center"}},
                   {"Or scan it with your phone camera."})
              : nullptr,
      errorLine(input.error),
      el("div", {{"class", "row"}},
         {el("span", {{"class", "muted small"}, {"role", "timer"}}, {rowText(input, msLeft)}),
          el("span", {{"class", "spacer"}}), newCodeButton(input.requesting)}),
  });
}

}  // namespace

Json renderPairingScreen(const PairingScreenInput& input) {
  return nodeList({
      markScreen(brandMark(), SCREEN_PAIRING),
      el("h1", {}, {"Link this computer"}),
      paragraph("muted",
                "On your phone, open Kelvora, then Settings, Computer, Link a computer, and enter "
                "this code."),
      codeCard(input),
      privacyCard(input.siteSeen),
  });
}

}  // namespace kelvora::screens
