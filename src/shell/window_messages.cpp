#include "shell/window_messages.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "common/json.hpp"
#include "common/utf8.hpp"

namespace kelvora::shell {
namespace {

using common::failure;
using common::Result;

constexpr std::string_view DRAW = "draw";
constexpr std::string_view PRESENT = "present";
constexpr std::string_view MINIMISE = "minimise";
constexpr std::string_view TRAY_MISSING = "tray-missing";
constexpr std::string_view TRAY_SHOWN = "tray-shown";
constexpr std::string_view SHOWN = "shown";
constexpr std::string_view ACTION = "action";
constexpr std::string_view CLOSE = "close";

// Bad lines are named in diagnostics: never more than a short, valid start.
constexpr std::size_t SHOWN_LIMIT = 40;

struct Parts {
  std::string_view word;
  std::string_view payload;
  bool has_payload = false;
};

Parts split(std::string_view line) {
  std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return {line, {}, false};
  return {line.substr(0, space), line.substr(space + 1), true};
}

common::Failure<common::Error> bad(std::string_view what, std::string_view line) {
  std::string start = common::sanitize_utf8(line.substr(0, SHOWN_LIMIT));
  if (line.size() > SHOWN_LIMIT) start += "...";
  return failure(std::string(what) + ": \"" + start + "\"");
}

std::string with_payload(std::string_view word, std::string_view payload) {
  std::string line;
  line.reserve(word.size() + 1 + payload.size());
  line.append(word).append(1, ' ').append(payload);
  return line;
}

bool is_printable_word(std::string_view text, std::size_t limit) {
  return !text.empty() && text.size() <= limit &&
         std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

}  // namespace

std::string encode(const ToWindow& message) {
  switch (message.kind) {
    case ToWindow::Kind::draw: {
      // In a JSON text a line break can only be white space between tokens.
      std::string line = with_payload(DRAW, message.tree);
      std::replace(line.begin(), line.end(), '\n', ' ');
      return line;
    }
    case ToWindow::Kind::present:
      // A token that could not be decoded is not sent: the window raises itself without one.
      if (!is_printable_word(message.token, MAX_ACTIVATION_TOKEN_BYTES))
        return std::string(PRESENT);
      return with_payload(PRESENT, message.token);
    case ToWindow::Kind::minimise:
      return std::string(MINIMISE);
    case ToWindow::Kind::tray_missing:
      return std::string(TRAY_MISSING);
    case ToWindow::Kind::tray_shown:
      return std::string(TRAY_SHOWN);
  }
  return std::string(PRESENT);
}

std::string encode(const FromWindow& message) {
  switch (message.kind) {
    case FromWindow::Kind::shown:
      return std::string(SHOWN);
    case FromWindow::Kind::action: {
      // The page names the action: a line break in it never starts a
      // message of its own (the name, one line, is then refused as a whole).
      std::string line = with_payload(ACTION, message.action);
      std::replace(line.begin(), line.end(), '\n', ' ');
      return line;
    }
    case FromWindow::Kind::close:
      return std::string(CLOSE);
  }
  return std::string(SHOWN);
}

Result<ToWindow> decode_to_window(std::string_view line) {
  Parts parts = split(line);
  if (parts.word == DRAW && parts.has_payload) {
    if (!Json::accept(parts.payload)) return bad("a drawing that is not JSON", line);
    return ToWindow{ToWindow::Kind::draw, std::string(parts.payload), {}};
  }
  if (parts.word == PRESENT && parts.has_payload) {
    if (!is_printable_word(parts.payload, MAX_ACTIVATION_TOKEN_BYTES)) {
      return bad("a present with a malformed activation token", line);
    }
    return ToWindow{ToWindow::Kind::present, {}, std::string(parts.payload)};
  }
  if (parts.has_payload) return bad("an unknown message", line);
  if (parts.word == PRESENT) return ToWindow{ToWindow::Kind::present, {}, {}};
  if (parts.word == MINIMISE) return ToWindow{ToWindow::Kind::minimise, {}, {}};
  if (parts.word == TRAY_MISSING) return ToWindow{ToWindow::Kind::tray_missing, {}, {}};
  if (parts.word == TRAY_SHOWN) return ToWindow{ToWindow::Kind::tray_shown, {}, {}};
  return bad("an unknown message", line);
}

Result<FromWindow> decode_from_window(std::string_view line) {
  Parts parts = split(line);
  if (parts.word == ACTION && parts.has_payload) {
    if (!is_printable_word(parts.payload, MAX_ACTION_BYTES))
      return bad("an action without a proper name", line);
    return FromWindow{FromWindow::Kind::action, std::string(parts.payload)};
  }
  if (parts.has_payload) return bad("an unknown message", line);
  if (parts.word == SHOWN) return FromWindow{FromWindow::Kind::shown, {}};
  if (parts.word == CLOSE) return FromWindow{FromWindow::Kind::close, {}};
  return bad("an unknown message", line);
}

}  // namespace kelvora::shell
