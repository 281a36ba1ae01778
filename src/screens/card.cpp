#include "screens/card.hpp"

namespace kelvora::screens {

Json card(Children children) { return el("section", {{"class", "card"}}, std::move(children)); }

Json iconTitleRow(Icon which, std::string_view title) {
  return el("div", {{"class", "row"}}, {icon(which), strong(title)});
}

}  // namespace kelvora::screens
