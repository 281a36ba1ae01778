#pragma once
// The messages between the core and its window process, one a line on their
// private channel (shell/line_channel.hpp): a word, and for some a space and
// a payload that holds no line break.
//
//   core to window:  "draw <view tree JSON>", "present", "present <activation token>",
//                    "minimise", "tray-missing", "tray-shown"
//   window to core:  "shown", "action <name>", "close"
//
// Both programs encode and decode with these functions only.
#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "shell/config.hpp"

namespace kelvora::shell {

// The longest line either side accepts (a view tree is a few kilobytes).
inline constexpr std::size_t MAX_WINDOW_MESSAGE_BYTES = 4 << 20;
// The longest action name the window passes on.
inline constexpr std::size_t MAX_ACTION_BYTES = 64;
using config::MAX_ACTIVATION_TOKEN_BYTES;

struct ToWindow {
  enum class Kind {
    draw,          // the latest view tree
    present,       // show the window again and give it the focus
    minimise,      // a close could not hide the window: nothing would bring it back
    tray_missing,  // no tray shows the program's icon: closing cannot hide the window
    tray_shown,    // a tray shows it (again)
  };
  Kind kind = Kind::present;
  std::string tree;  // draw: the tree's JSON text
  // present: the desktop's permission to raise the window (an xdg-activation
  // token on Wayland, a startup id on X11), from the click or start that
  // asked for it; empty when none came with it.
  std::string token;
};

struct FromWindow {
  enum class Kind {
    shown,   // the window is on the screen
    action,  // the user did something on the page ("new-code", "unlink", ...)
    close,   // the user asked to close the window
  };
  Kind kind = Kind::shown;
  std::string action;  // action: its name
};

std::string encode(const ToWindow& message);
std::string encode(const FromWindow& message);

// The message a line holds, or what is wrong with it. A draw's tree must be
// a JSON text; an action's name printable ASCII of at most MAX_ACTION_BYTES,
// and so a present's token, of at most MAX_ACTIVATION_TOKEN_BYTES.
common::Result<ToWindow> decode_to_window(std::string_view line);
common::Result<FromWindow> decode_from_window(std::string_view line);

}  // namespace kelvora::shell
