#include "screens/element.hpp"

#include "common/utf8.hpp"

namespace kelvora::screens {
namespace {

bool is_skipped(const Json& child) {
  return child.is_null() || (child.is_boolean() && !child.get<bool>()) ||
         (child.is_string() && child.get_ref<const std::string&>().empty());
}

std::string valid_text(const std::string& text) {
  return common::is_valid_utf8(text) ? text : common::sanitize_utf8(text);
}

}  // namespace

Json el(std::string_view tag, const Attrs& attrs, Children children) {
  Json attributes = Json::object();
  for (const Attr& attr : attrs) attributes[std::string(attr.name)] = valid_text(attr.value);
  Json element = Json::object();
  element["tag"] = std::string(tag);
  element["attrs"] = std::move(attributes);
  element["children"] = node_list(std::move(children));
  return element;
}

Json node_list(Children nodes) {
  Json list = Json::array();
  for (Json& node : nodes) {
    if (is_skipped(node)) continue;
    if (node.is_string()) node = valid_text(node.get_ref<const std::string&>());
    list.push_back(std::move(node));
  }
  return list;
}

Json button(std::string_view class_name, std::string_view action, std::string_view text) {
  return el("button",
            {{"type", "button"},
             {"class", std::string(class_name)},
             {"data-action", std::string(action)}},
            {std::string(text)});
}

Json paragraph(std::string_view class_name, std::string_view text) {
  return el("p", {{"class", std::string(class_name)}}, {std::string(text)});
}

Json mark_screen(Json element, std::string_view screen) {
  element["attrs"]["data-screen"] = std::string(screen);
  return element;
}

Json strong(std::string_view text) { return el("strong", {}, {std::string(text)}); }

}  // namespace kelvora::screens
