#pragma once
// The texts of a drawn view tree, to check what a screen says.
#include <string>

#include "common/json.hpp"

namespace kelvora::testing {

// Every text node of `tree` (an element, a text or an array of them) in
// document order, each followed by "\n".
inline void append_tree_text(const Json& tree, std::string& out) {
  if (tree.is_string()) {
    out += tree.get<std::string>() + "\n";
  } else if (tree.is_array()) {
    for (const Json& child : tree) append_tree_text(child, out);
  } else if (tree.is_object() && tree.contains("children")) {
    append_tree_text(tree["children"], out);
  }
}

inline std::string tree_text(const Json& tree) {
  std::string out;
  append_tree_text(tree, out);
  return out;
}

}  // namespace kelvora::testing
