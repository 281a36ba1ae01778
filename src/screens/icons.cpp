#include "screens/icons.hpp"

#include <array>
#include <span>
#include <string_view>

#include "screens/element.hpp"

namespace kelvora::screens {
namespace {

struct SvgAttr {
  std::string_view name;
  std::string_view value;
};

struct SvgShape {
  std::string_view tag;
  std::array<SvgAttr, 6> attrs;  // unused entries have an empty name
};

// A ring with a 250-degree arc from the top, clockwise, and two bars standing
// on y 66.6: the taller one is "you", the shorter one the "rival".
constexpr SvgShape BRAND_SHAPES[] = {
    {"circle",
     {{{"class", "track"},
       {"cx", "50"},
       {"cy", "50"},
       {"r", "32.2"},
       {"fill", "none"},
       {"stroke-width", "8"}}}},
    {"path",
     {{{"class", "arc"},
       {"d", "M50 17.8 A32.2 32.2 0 1 1 19.74 61.01"},
       {"fill", "none"},
       {"stroke-width", "8"},
       {"stroke-linecap", "round"}}}},
    {"rect",
     {{{"class", "you"},
       {"x", "37.3"},
       {"y", "33.4"},
       {"width", "10.7"},
       {"height", "33.2"},
       {"rx", "5.35"}}}},
    {"rect",
     {{{"class", "rival"},
       {"x", "52"},
       {"y", "45.1"},
       {"width", "10.7"},
       {"height", "21.5"},
       {"rx", "5.35"}}}},
};

constexpr SvgShape LAPTOP_SHAPES[] = {
    {"path",
     {{{"d",
        "M18 5a2 2 0 0 1 2 2v8.526a2 2 0 0 0 .212.897l1.068 2.127a1 1 0 0 1-.9 1.45H3.62a1 1 0 0 "
        "1-.9-1.45l1.068-2.127A2 2 0 0 0 4 15.526V7a2 2 0 0 1 2-2z"}}}},
    {"path", {{{"d", "M20.054 15.987H3.946"}}}},
};

constexpr SvgShape MONITOR_AND_PHONE_SHAPES[] = {
    {"path", {{{"d", "M18 8V6a2 2 0 0 0-2-2H4a2 2 0 0 0-2 2v7a2 2 0 0 0 2 2h8"}}}},
    {"path", {{{"d", "M10 19v-3.96 3.15"}}}},
    {"path", {{{"d", "M7 19h5"}}}},
    {"rect", {{{"x", "16"}, {"y", "12"}, {"width", "6"}, {"height", "10"}, {"rx", "2"}}}},
};

constexpr SvgShape SHIELD_WITH_CHECK_SHAPES[] = {
    {"path",
     {{{"d",
        "M20 13c0 5-3.5 7.5-7.66 8.95a1 1 0 0 1-.67-.01C7.5 20.5 4 18 4 13V6a1 1 0 0 1 1-1c2 0 "
        "4.5-1.2 6.24-2.72a1.17 1.17 0 0 1 1.52 0C14.51 3.81 17 5 19 5a1 1 0 0 1 1 1z"}}}},
    {"path", {{{"d", "m9 12 2 2 4-4"}}}},
};

constexpr SvgAttr ICON_ATTRS[] = {
    {"width", "24"},
    {"height", "24"},
    {"viewBox", "0 0 24 24"},
    {"fill", "none"},
    {"stroke", "currentColor"},
    {"stroke-width", "2"},
    {"stroke-linecap", "round"},
    {"stroke-linejoin", "round"},
    {"class", "icon"},
    {"aria-hidden", "true"},
};

constexpr SvgAttr BRAND_SVG_ATTRS[] = {
    {"width", "24"}, {"height", "24"}, {"viewBox", "0 0 100 100"}, {"aria-hidden", "true"}};

Attrs to_attrs(std::span<const SvgAttr> attrs) {
  Attrs out;
  for (const SvgAttr& a : attrs)
    if (!a.name.empty()) out.push_back({a.name, std::string(a.value)});
  return out;
}

Json svg(std::span<const SvgAttr> svg_attrs, std::span<const SvgShape> shapes) {
  Children children;
  for (const SvgShape& shape : shapes) children.push_back(el(shape.tag, to_attrs(shape.attrs)));
  return el("svg", to_attrs(svg_attrs), std::move(children));
}

std::span<const SvgShape> shapes_of(Icon which) {
  switch (which) {
    case Icon::laptop:
      return LAPTOP_SHAPES;
    case Icon::monitor_and_phone:
      return MONITOR_AND_PHONE_SHAPES;
    case Icon::shield_with_check:
      break;
  }
  return SHIELD_WITH_CHECK_SHAPES;
}

}  // namespace

Json brandMark() {
  return el("div", {{"class", "brand"}}, {svg(BRAND_SVG_ATTRS, BRAND_SHAPES), "kelvora"});
}

Json icon(Icon which) { return svg(ICON_ATTRS, shapes_of(which)); }

}  // namespace kelvora::screens
