#include "screens/card.hpp"

namespace kelvora::screens {

Json card(Children children) { return el("section", {{"class", "card"}}, std::move(children)); }

Json card_title(std::string_view title) {
  return el("strong", {{"role", "heading"}, {"aria-level", "2"}}, {std::string(title)});
}

Json icon_title_row(Icon which, std::string_view title) {
  return el("div", {{"class", "row"}}, {icon(which), card_title(title)});
}

}  // namespace kelvora::screens
