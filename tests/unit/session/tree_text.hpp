#pragma once
// The texts of a drawn view tree, to check what a screen says.
#include <string>

#include "common/json.hpp"

namespace kelvora::testing {

// A name isolated inside a sentence (<bdi>) is part of that sentence's line.
inline bool is_inline_text(const Json& node) {
  return node.is_string() || (node.is_object() && node.value("tag", "") == "bdi");
}

inline std::string inline_text(const Json& node) {
  if (node.is_string()) return node.get<std::string>();
  std::string text;
  for (const Json& child : node["children"]) text += inline_text(child);
  return text;
}

// Every text node of `tree` (an element, a text or an array of them) in
// document order, each followed by "\n"; the texts of an element that holds
// only texts and isolated names make one line.
inline void append_tree_text(const Json& tree, std::string& out) {
  if (tree.is_string()) {
    out += tree.get<std::string>() + "\n";
  } else if (tree.is_array()) {
    for (const Json& child : tree) append_tree_text(child, out);
  } else if (tree.is_object() && tree.contains("children")) {
    const Json& children = tree["children"];
    bool one_line = !children.empty();
    for (const Json& child : children) one_line = one_line && is_inline_text(child);
    if (one_line) {
      out += inline_text(tree) + "\n";
    } else {
      append_tree_text(children, out);
    }
  }
}

inline std::string tree_text(const Json& tree) {
  std::string out;
  append_tree_text(tree, out);
  return out;
}

}  // namespace kelvora::testing
