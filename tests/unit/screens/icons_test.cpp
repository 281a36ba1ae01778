#include "screens/icons.hpp"

#include <gtest/gtest.h>

namespace kelvora::screens {
namespace {

// Shapes written out attribute by attribute from the drawing tables.
Json shape(const char* tag, Json attrs) {
  return Json{{"tag", tag}, {"attrs", std::move(attrs)}, {"children", Json::array()}};
}

Json icon_svg(Json shapes) {
  return Json{{"tag", "svg"},
              {"attrs",
               {{"width", "24"},
                {"height", "24"},
                {"viewBox", "0 0 24 24"},
                {"fill", "none"},
                {"stroke", "currentColor"},
                {"stroke-width", "2"},
                {"stroke-linecap", "round"},
                {"stroke-linejoin", "round"},
                {"class", "icon"},
                {"aria-hidden", "true"}}},
              {"children", std::move(shapes)}};
}

Json path(const char* d) { return shape("path", {{"d", d}}); }

TEST(BrandMark, RingArcAndTwoBarsThenTheName) {
  const Json expected = {
      {"tag", "div"},
      {"attrs", {{"class", "brand"}}},
      {"children",
       {{{"tag", "svg"},
         {"attrs",
          {{"width", "24"}, {"height", "24"}, {"viewBox", "0 0 100 100"}, {"aria-hidden", "true"}}},
         {"children",
          {shape("circle", {{"class", "track"},
                            {"cx", "50"},
                            {"cy", "50"},
                            {"r", "32.2"},
                            {"fill", "none"},
                            {"stroke-width", "8"}}),
           shape("path", {{"class", "arc"},
                          {"d", "M50 17.8 A32.2 32.2 0 1 1 19.74 61.01"},
                          {"fill", "none"},
                          {"stroke-width", "8"},
                          {"stroke-linecap", "round"}}),
           shape("rect", {{"class", "you"},
                          {"x", "37.3"},
                          {"y", "33.4"},
                          {"width", "10.7"},
                          {"height", "33.2"},
                          {"rx", "5.35"}}),
           shape("rect", {{"class", "rival"},
                          {"x", "52"},
                          {"y", "45.1"},
                          {"width", "10.7"},
                          {"height", "21.5"},
                          {"rx", "5.35"}})}}},
        "kelvora"}}};
  EXPECT_EQ(brandMark(), expected);
}

TEST(BrandMark, BarsStandOnOneLineAndTheArcEndsOnTheRing) {
  const Json mark = brandMark();
  const Json& shapes = mark["children"][0]["children"];
  const auto bottom = [&](int i) {
    return std::stod(shapes[i]["attrs"]["y"].get<std::string>()) +
           std::stod(shapes[i]["attrs"]["height"].get<std::string>());
  };
  EXPECT_NEAR(bottom(2), 66.6, 1e-9);
  EXPECT_NEAR(bottom(3), 66.6, 1e-9);
  // The arc's end point: 250 degrees clockwise from the top of the ring.
  const double angle = 250 * 3.14159265358979323846 / 180;
  EXPECT_NEAR(50 + 32.2 * std::sin(angle), 19.74, 0.005);
  EXPECT_NEAR(50 - 32.2 * std::cos(angle), 61.01, 0.005);
}

TEST(Icons, ExactShapes) {
  EXPECT_EQ(icon(Icon::laptop),
            icon_svg({path("M18 5a2 2 0 0 1 2 2v8.526a2 2 0 0 0 .212.897l1.068 2.127a1 1 0 0 1-.9 "
                           "1.45H3.62a1 1 0 "
                           "0 1-.9-1.45l1.068-2.127A2 2 0 0 0 4 15.526V7a2 2 0 0 1 2-2z"),
                      path("M20.054 15.987H3.946")}));
  EXPECT_EQ(
      icon(Icon::monitor_and_phone),
      icon_svg({path("M18 8V6a2 2 0 0 0-2-2H4a2 2 0 0 0-2 2v7a2 2 0 0 0 2 2h8"),
                path("M10 19v-3.96 3.15"), path("M7 19h5"),
                shape("rect",
                      {{"x", "16"}, {"y", "12"}, {"width", "6"}, {"height", "10"}, {"rx", "2"}})}));
  EXPECT_EQ(
      icon(Icon::shield_with_check),
      icon_svg(
          {path("M20 13c0 5-3.5 7.5-7.66 8.95a1 1 0 0 1-.67-.01C7.5 20.5 4 18 4 13V6a1 1 0 0 1 "
                "1-1c2 0 "
                "4.5-1.2 6.24-2.72a1.17 1.17 0 0 1 1.52 0C14.51 3.81 17 5 19 5a1 1 0 0 1 1 1z"),
           path("m9 12 2 2 4-4")}));
}

}  // namespace
}  // namespace kelvora::screens
