#include "tree_helpers.hpp"

namespace kelvora::screens::testing {

std::string describe(const Json& node) {
  if (node.is_string()) return "'" + node.get<std::string>() + "'";
  std::string word = node.at("tag").get<std::string>();
  if (const auto c = node.at("attrs").find("class"); c != node.at("attrs").end()) {
    std::string classes = c->get<std::string>();
    for (char& ch : classes)
      if (ch == ' ') ch = '.';
    if (!classes.empty()) word += "." + classes;
  }
  return word;
}

Outline outline(const Json& nodes) {
  std::vector<std::string> out;
  for (const Json& node : nodes) out.push_back(describe(node));
  return out;
}

std::string text_of(const Json& node) {
  if (node.is_string()) return node.get<std::string>();
  std::string text;
  for (const Json& child : node.at("children")) text += text_of(child);
  return text;
}

const Json* find_element(const Json& root, const std::string& tag, const std::string& class_name) {
  if (root.is_array()) {
    for (const Json& node : root)
      if (const Json* found = find_element(node, tag, class_name)) return found;
    return nullptr;
  }
  if (!root.is_object()) return nullptr;
  const Json& attrs = root.at("attrs");
  const auto c = attrs.find("class");
  if (root.at("tag") == tag &&
      ((c == attrs.end() && class_name.empty()) || (c != attrs.end() && *c == class_name)))
    return &root;
  return find_element(root.at("children"), tag, class_name);
}

}  // namespace kelvora::screens::testing
