#include "screens/card.hpp"

namespace kelvora::screens {

Json card(Children children) { return el("section", {{"class", "card"}}, std::move(children)); }

Json cardTitle(std::string_view title) {
  return el("strong", {{"role", "heading"}, {"aria-level", "2"}}, {std::string(title)});
}

Json iconTitleRow(Icon which, std::string_view title) {
  return el("div", {{"class", "row"}}, {icon(which), cardTitle(title)});
}

}  // namespace kelvora::screens
