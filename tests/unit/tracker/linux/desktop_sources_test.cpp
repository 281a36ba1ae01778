// The factory's choice of sources where no desktop answers: no display, no
// compositor and no session bus are needed for these (the choices that need a
// live desktop are tested on it: x11_sources_test.cpp, tests/compositors/).
#include "tracker/linux/desktop_sources.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "support/temp_folder.hpp"

namespace kelvora::tracker::linux_desktop {
namespace {

using kelvora::testing::TempFolder;

struct DesktopChoiceCase {
  const char* what;
  bool wayland_socket_nobody_listens_on;
  const char* x11_display;
  const char* front_window;
  const char* idle;
};

// NOLINTNEXTLINE(readability-identifier-naming): GoogleTest's own name
void PrintTo(const DesktopChoiceCase& c, std::ostream* out) { *out << c.what; }

class FactoryChoiceTest : public ::testing::TestWithParam<DesktopChoiceCase> {};

TEST_P(FactoryChoiceTest, PicksBySettingsAndProbe) {
  const DesktopChoiceCase& c = GetParam();
  TempFolder folder;
  DesktopSettings settings;
  if (c.wayland_socket_nobody_listens_on)
    settings.wayland_display = (folder.path() / "wayland-9").string();
  settings.x11_display = c.x11_display;

  DesktopChoice choice;
  const SamplerSources sources = make_desktop_sources_for(settings, &choice);
  EXPECT_EQ(choice.front_window, c.front_window) << c.what;
  EXPECT_EQ(choice.idle, c.idle) << c.what;
  // Whatever was picked, nothing answers here: no app, never idle.
  EXPECT_FALSE(sources.front_window->frontmost_app()) << c.what;
  EXPECT_EQ(sources.idle->idle_seconds(), 0.0) << c.what;
  // Only the "none" source says why no app is recorded (the linked screen shows it).
  EXPECT_EQ(sources.front_window->missing().has_value(), choice.front_window == "none") << c.what;
  EXPECT_TRUE(sources.complete()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    WithoutADesktop, FactoryChoiceTest,
    ::testing::Values(DesktopChoiceCase{"no Wayland, no X11", false, "", "none", "none"},
                      DesktopChoiceCase{"a dead Wayland socket, no X11", true, "", "none", "none"},
                      // $DISPLAY is taken as named (X11 reconnects when a server comes up);
                      // Wayland only once a compositor answers at $WAYLAND_DISPLAY.
                      DesktopChoiceCase{"no Wayland, a display that is down", false, ":31999",
                                        "x11", "x11"},
                      DesktopChoiceCase{"a dead Wayland socket, a display that is down", true,
                                        ":31999", "x11", "x11"}),
    [](const ::testing::TestParamInfo<DesktopChoiceCase>& info) {
      std::string name;  // the case's words, as a test name may spell them
      for (const char* c = info.param.what; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      return name;
    });

}  // namespace
}  // namespace kelvora::tracker::linux_desktop
