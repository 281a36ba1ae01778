// What KWin's script and the GNOME Shell extension report, turned into a
// window's identity.
#include "tracker/linux/window_report.hpp"

#include <gtest/gtest.h>

namespace kelvora::tracker::linux_desktop {
namespace {

TEST(WindowReport, Table) {
  struct Case {
    WindowReport report;
    std::optional<std::string> app_id, wm_class;
    std::optional<int64_t> pid;
    bool window = true;
  };
  const Case cases[] = {
      {{.app_id = "org.gnome.TextEditor", .wm_class = "org.gnome.TextEditor", .pid = "4242"},
       "org.gnome.TextEditor",
       "org.gnome.TextEditor",
       4242},
      {{.wm_class = "firefox-esr", .pid = "0"}, std::nullopt, "firefox-esr", std::nullopt},
      {{.wm_class = "x", .pid = "12x"}, std::nullopt, "x", std::nullopt},
      {{.wm_class = "x", .pid = "-5"}, std::nullopt, "x", std::nullopt},
      {{.wm_class = "x", .pid = "99999999999"}, std::nullopt, "x", std::nullopt},
      {{.wm_class = "Caf\xe9"}, std::nullopt, "Caf\uFFFD", std::nullopt},
      {{}, std::nullopt, std::nullopt, std::nullopt, false},  // nothing in front
  };
  for (const Case& c : cases) {
    const std::optional<WindowIdentity> identity = identity_of(c.report);
    ASSERT_EQ(identity.has_value(), c.window) << c.report.wm_class;
    if (!identity) continue;
    EXPECT_EQ(identity->app_id, c.app_id) << c.report.wm_class;
    EXPECT_EQ(identity->wm_class, c.wm_class) << c.report.wm_class;
    EXPECT_EQ(identity->pid, c.pid) << c.report.pid;
  }
}

}  // namespace
}  // namespace kelvora::tracker::linux_desktop
