// The KWin script text: it calls back only a unique bus name, and speaks
// both KWin 5's and KWin 6's names.
#include "tracker/linux/kwin/kwin_script.hpp"

#include <gtest/gtest.h>

namespace kelvora::tracker::linux_desktop {
namespace {

TEST(KWinScript, CallsBackTheUniqueNameOnly) {
  const std::optional<std::string> script = kwin_script_for(":1.42");
  ASSERT_TRUE(script);
  EXPECT_NE(script->find("const service = \":1.42\";"), std::string::npos) << *script;
  for (const char* name :
       {"windowActivated", "activeWindow", "clientActivated", "activeClient", "resourceClass",
        "desktopFileName", "pid", FRONT_WINDOW_PATH, FRONT_WINDOW_INTERFACE})
    EXPECT_NE(script->find(name), std::string::npos) << name;
  for (const char* bad : {"", ":", "org.kde.KWin", ":1.4\"; evil(); \"", ":1.42\n"})
    EXPECT_FALSE(kwin_script_for(bad)) << bad;
}

}  // namespace
}  // namespace kelvora::tracker::linux_desktop
