#pragma once
// The view tree: plain data that the page script turns into document
// elements. An element is {"tag": T, "attrs": {name: text, ...}, "children":
// [...]} with its attributes in the order they were set; a text node is a
// JSON string.
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"

namespace kelvora::screens {

struct Attr {
  std::string_view name;
  std::string value;
};
using Attrs = std::vector<Attr>;
using Children = std::vector<Json>;

// One element. Children that are absent (null), false or empty text are
// skipped; every text (attribute value or text child) is made valid UTF-8.
Json el(std::string_view tag, const Attrs& attrs = {}, Children children = {});

// `nodes` as a JSON array, skipping and cleaning them the way el treats its
// children: what a screen builder returns for the main element.
Json node_list(Children nodes);

// A button of type "button" with the given class ("" when it has none), the
// user action it stands for as "data-action", and its text.
Json button(std::string_view class_name, std::string_view action, std::string_view text);

// A paragraph of the given classes holding one text.
Json paragraph(std::string_view class_name, std::string_view text);

// A strong text, as the cards' titles use it.
Json strong(std::string_view text);

// `element` with the name of the screen it begins ("data-screen"): the
// page starts a drawing of another screen at the top.
Json mark_screen(Json element, std::string_view screen);
inline constexpr std::string_view SCREEN_PAIRING = "pairing";
inline constexpr std::string_view SCREEN_LINKED = "linked";

// The action names the page sends back when the user acts.
inline constexpr std::string_view ACTION_NEW_CODE = "new-code";
inline constexpr std::string_view ACTION_TOGGLE_AUTOSTART = "toggle-autostart";
inline constexpr std::string_view ACTION_UNLINK = "unlink";

}  // namespace kelvora::screens
