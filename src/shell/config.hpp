#pragma once
// The host's fixed configuration: identity, the one window, the page's
// origin and its content security policy. Compiled in; nothing here changes
// at run time.
#include <cstddef>
#include <string_view>

#include "kelvora/build_config.hpp"

namespace kelvora::shell::config {

// Identity.
inline constexpr std::string_view PRODUCT_NAME = "Kelvora";
inline constexpr std::string_view VERSION = build_config::VERSION;
inline constexpr std::string_view IDENTIFIER = "app.kelvora.desktop";
inline constexpr std::string_view DESCRIPTION =
    "Kelvora for your computer: focus tracking during sessions started on the phone";
inline constexpr std::string_view PACKAGE_NAME = "kelvora-desktop";
// Name of the tray item on the session bus.
inline constexpr std::string_view TRAY_ID = "kelvora";

// The start-up argument that keeps the window hidden.
inline constexpr std::string_view HIDDEN_ARGUMENT = "--hidden";

// The window's own process: its program, started by the core with its end of
// the private channel as descriptor WINDOW_CHANNEL_FD, named on its command
// line as WINDOW_CHANNEL_ARGUMENT followed by the number.
inline constexpr std::string_view WINDOW_PROGRAM = "kelvora-window";
inline constexpr std::string_view WINDOW_CHANNEL_ARGUMENT = "--channel=";
inline constexpr int WINDOW_CHANNEL_FD = 3;
// The longest desktop activation token (xdg-activation or X11 startup id)
// the program passes on to its window; a longer one is dropped.
inline constexpr std::size_t MAX_ACTIVATION_TOKEN_BYTES = 256;

// The one window.
inline constexpr std::string_view WINDOW_LABEL = "main";
inline constexpr std::string_view WINDOW_TITLE = PRODUCT_NAME;
inline constexpr int WINDOW_WIDTH = 420;
inline constexpr int WINDOW_HEIGHT = 640;
inline constexpr int WINDOW_MIN_WIDTH = 380;
inline constexpr int WINDOW_MIN_HEIGHT = 560;
// The tallest screen (the linked screen on Linux in a session, with the
// browsers card as it is while accessibility is off, and an error line)
// fits without scrolling at this height; the window opens this tall where
// the work area has room (see opening_height), as on a 900 px high screen.
inline constexpr int WINDOW_OPENING_HEIGHT = 850;
// Said above the screen while no tray shows the program's icon.
inline constexpr std::string_view NO_TRAY_NOTICE =
    "No tray shows Kelvora here, so closing only minimises this window. "
    "To keep it in the background, add a tray that shows StatusNotifierItem icons.";
// Painted behind the page from the first frame; the page's own background
// in the dark and the light appearance.
inline constexpr std::string_view WINDOW_BACKGROUND = "#0B0A10";
inline constexpr std::string_view WINDOW_BACKGROUND_LIGHT = "#F3F2F7";

// The page: served from memory under the program's own scheme.
inline constexpr std::string_view SCHEME = "kelvora";
inline constexpr std::string_view ORIGIN = "kelvora://app";
inline constexpr std::string_view PAGE_URI = "kelvora://app/index.html";

// Sent with every answer of the program's scheme. The bridge travels over
// WebKit script messages, so its only transport entry is the scheme itself.
inline constexpr std::string_view CONTENT_SECURITY_POLICY =
    "default-src 'self'; "
    "connect-src 'self' kelvora: https://*.supabase.co http://127.0.0.1:54321; "
    "img-src 'self' data:; "
    "style-src 'self' 'unsafe-inline'; "
    "font-src 'self' data:";

}  // namespace kelvora::shell::config
