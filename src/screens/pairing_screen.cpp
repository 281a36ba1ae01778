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

int64_t milliseconds_left(int64_t expiresAt, int64_t now_ms) {
  int64_t left = 0;
  if (!__builtin_sub_overflow(expiresAt, now_ms, &left)) return left;
  return expiresAt > now_ms ? std::numeric_limits<int64_t>::max()
                            : std::numeric_limits<int64_t>::min();
}

Json qr_box(const link::PairingCode& pairing) {
  Json canvas = el("canvas", {{"aria-label", "QR code that opens Kelvora on your phone"}});
  canvas["qr"] = qr_grid(pairing_qr_content(pairing.code));
  return el("div", {{"class", "qr"}}, {canvas});
}

// The row's text: the countdown; while a code is asked for, that; after a
// failed request without a code, when it was tried (each try shows anew).
std::string row_text(const PairingScreenInput& input, std::optional<int64_t> ms_left) {
  if (input.requesting) return "Asking for a new code...";
  if (!input.pairing && input.failed_at_ms) return last_tried_text(*input.failed_at_ms);
  return countdown_text(ms_left);
}

// "New code", which cannot be pressed again while its request runs.
Json new_code_button(bool requesting) {
  Json button = screens::button("link", ACTION_NEW_CODE, "New code");
  if (requesting) {
    button["attrs"]["disabled"] = "";
    button["attrs"]["aria-busy"] = "true";
  }
  return button;
}

Json code_card(const PairingScreenInput& input) {
  const auto& pairing = input.pairing;
  const std::optional<std::string> code = pairing ? std::optional(pairing->code) : std::nullopt;
  const std::optional<int64_t> ms_left =
      pairing ? std::optional(milliseconds_left(pairing->expiresAt, input.now_ms)) : std::nullopt;
  const std::string shown_code = formatPairingCode(code);
  return card({
      // Reachable by Tab, so that a screen reader user can hear it again.
      el("div",
         {{"class", "code"},
          {"role", "text"},
          {"tabindex", "0"},
          {"aria-label", code ? "Pairing code " + spoken_pairing_code(code) : "Pairing code"}},
         {shown_code}),
      pairing ? qr_box(*pairing) : nullptr,
      pairing ? el("p", {{"class", "muted small"}, {"style", "text-align:center"}},
                   {"Or scan it with your phone camera."})
              : nullptr,
      error_line(input.error),
      el("div", {{"class", "row"}},
         {el("span", {{"class", "muted small"}, {"role", "timer"}}, {row_text(input, ms_left)}),
          el("span", {{"class", "spacer"}}), new_code_button(input.requesting)}),
  });
}

}  // namespace

Json renderPairingScreen(const PairingScreenInput& input) {
  return node_list({
      mark_screen(brandMark(), SCREEN_PAIRING),
      el("h1", {}, {"Link this computer"}),
      paragraph("muted",
                "On your phone, open Kelvora, then Settings, Computer, Link a computer, and enter "
                "this code."),
      code_card(input),
      privacyCard(input.site_seen),
  });
}

}  // namespace kelvora::screens
