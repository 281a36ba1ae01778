#include "shell/login_item.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "shell/linux/xdg_autostart.hpp"
#include "shell/macos/launch_agent.hpp"
#include "support/temp_folder.hpp"

namespace kelvora::shell {
namespace {
namespace fs = std::filesystem;

// A temporary home with HOME and XDG_CONFIG_HOME pointing into it; the
// previous values come back afterwards.
class TempHome : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(home_.empty());
    save("HOME");
    save("XDG_CONFIG_HOME");
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    fs::permissions(home_, fs::perms::owner_all);
  }
  void save(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  const testing::TempFolder folder_;
  const fs::path& home_ = folder_.path();
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

LoginItemSettings settings(std::string executable) {
  return LoginItemSettings{"Kelvora", std::move(executable), {"--hidden"}};
}

TEST(DesktopExecArgument, QuotesAndEscapesAsDesktopEntriesRequire) {
  struct Case {
    const char* argument;
    const char* written;
  };
  const Case cases[] = {
      {"/usr/bin/kelvora", "/usr/bin/kelvora"},
      {"--hidden", "--hidden"},
      {"/opt/My Apps/kelvora", "\"/opt/My Apps/kelvora\""},
      {"/opt/a\"b", "\"/opt/a\\\\\"b\""},  // \" then the string escape of '\'
      {"/opt/$HOME/k", "\"/opt/\\\\$HOME/k\""},
      {"/opt/`x`/k", "\"/opt/\\\\`x\\\\`/k\""},
      {"/opt/a\\b", "\"/opt/a\\\\\\\\b\""},  // four backslashes for one
      {"/opt/100%/k", "/opt/100%%/k"},
      {"/opt/100% sure/k", "\"/opt/100%% sure/k\""},
      {"/opt/it's/k", "\"/opt/it's/k\""},
      {"/opt/new\nline", "\"/opt/new\\nline\""},
      {"/opt/Zoë/k", "/opt/Zoë/k"},
      {"", "\"\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(linux_host::desktop_exec_argument(c.argument), std::optional<std::string>(c.written))
        << c.argument;
  }
  EXPECT_EQ(linux_host::desktop_exec_argument("/opt/bad\xFF"), std::nullopt);
  EXPECT_EQ(linux_host::desktop_exec_argument(std::string("/opt/\x01k")), std::nullopt);
}

TEST(AutostartHint, OnlyWhereTheSessionIsKnownToOpenNoAutostartEntries) {
  using linux_host::autostart_hint;
  const std::string command = "/usr/bin/kelvora --hidden";
  for (const char* desktop : {"GNOME", "ubuntu:GNOME", "KDE", "XFCE", "openbox", "", "swayish"}) {
    EXPECT_EQ(autostart_hint({desktop, false}, command), std::nullopt) << desktop;
  }
  const std::optional<std::string> sway = autostart_hint({"", true}, command);
  ASSERT_TRUE(sway);
  EXPECT_EQ(*sway,
            "Sway does not open login items: to open Kelvora at login, add "
            "\"exec /usr/bin/kelvora --hidden\" to your Sway config.");
  EXPECT_EQ(autostart_hint({"sway", false}, command), sway);
  EXPECT_EQ(autostart_hint({"GNOME", true}, command), sway) << "sway's own socket decides";
  const std::optional<std::string> hyprland = autostart_hint({"Hyprland", false}, command);
  ASSERT_TRUE(hyprland);
  EXPECT_EQ(*hyprland,
            "Hyprland does not open login items: to open Kelvora at login, add "
            "\"/usr/bin/kelvora --hidden\" to what it starts.");
}

TEST(AutostartEntry, Contents) {
  EXPECT_EQ(linux_host::autostart_entry(settings("/opt/My Apps/kelvora")),
            "[Desktop Entry]\nType=Application\nName=Kelvora\n"
            "Exec=\"/opt/My Apps/kelvora\" --hidden\nX-GNOME-Autostart-enabled=true\n");
  EXPECT_EQ(linux_host::autostart_entry(settings("/bad\xFF")), std::nullopt);
}

TEST_F(TempHome, AutostartEntryLifecycle) {
  std::unique_ptr<LoginItem> item = make_platform_login_item(settings("/usr/bin/kelvora"));
  fs::path entry = home_ / "config" / "autostart" / "Kelvora.desktop";
  EXPECT_FALSE(item->is_enabled().value());
  EXPECT_TRUE(item->disable().ok());  // nothing there: still a success
  EXPECT_FALSE(item->is_enabled().value());
  EXPECT_TRUE(item->enable().ok());  // creates the folder
  EXPECT_TRUE(item->is_enabled().value());
  std::ofstream(entry) << "stale";
  EXPECT_TRUE(item->enable().ok());  // replaces
  EXPECT_EQ(testing::read_file(entry), *linux_host::autostart_entry(settings("/usr/bin/kelvora")));
  EXPECT_EQ(fs::directory_iterator(entry.parent_path())->path(), entry);  // no temp file left
  EXPECT_TRUE(item->disable().ok());
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(item->is_enabled().value());
}

TEST_F(TempHome, AutostartFolderFromHomeWhenConfigHomeIsNotAbsolute) {
  for (const char* value : {"relative/config", ""}) {
    ::setenv("XDG_CONFIG_HOME", value, 1);
    EXPECT_EQ(linux_host::autostart_location("Kelvora").file,
              home_ / ".config" / "autostart" / "Kelvora.desktop");
  }
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(linux_host::autostart_location("Kelvora").file,
            home_ / ".config" / "autostart" / "Kelvora.desktop");
}

TEST_F(TempHome, FailuresRejectWithTheReason) {
  std::unique_ptr<LoginItem> item = make_platform_login_item(settings("/usr/bin/kelvora"));
  fs::create_directories(home_ / "config");
  std::ofstream(home_ / "config" / "autostart") << "a file in the way";
  const common::Result<void> enabled = item->enable();
  ASSERT_FALSE(enabled.ok());
  EXPECT_NE(enabled.error().message.find("autostart"), std::string::npos)
      << enabled.error().message;
  EXPECT_FALSE(item->is_enabled().value());

  std::unique_ptr<LoginItem> unwritable = make_platform_login_item(settings("/bad\xFF"));
  fs::remove(home_ / "config" / "autostart");
  ASSERT_FALSE(unwritable->enable().ok());
  EXPECT_FALSE(fs::exists(home_ / "config" / "autostart" / "Kelvora.desktop"));

  if (::geteuid() != 0) {  // root writes anywhere
    fs::create_directories(home_ / "config" / "autostart");
    ASSERT_TRUE(item->enable().ok());
    fs::permissions(home_ / "config" / "autostart", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(item->disable().ok());
    fs::permissions(home_ / "config" / "autostart", fs::perms::owner_all);
  }
}

TEST(LaunchAgent, PropertyList) {
  EXPECT_EQ(
      macos::launch_agent_plist(
          settings("/Applications/R&D <1>/Kelvora.app/Contents/MacOS/kelvora")),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n"
      "<dict>\n"
      "  <key>Label</key>\n"
      "  <string>Kelvora</string>\n"
      "  <key>ProgramArguments</key>\n"
      "  <array>\n"
      "    <string>/Applications/R&amp;D &lt;1&gt;/Kelvora.app/Contents/MacOS/kelvora</string>\n"
      "    <string>--hidden</string>\n"
      "  </array>\n"
      "  <key>RunAtLoad</key>\n"
      "  <true/>\n"
      "</dict>\n"
      "</plist>\n");
  EXPECT_EQ(macos::xml_escape("a\"b'c"), std::optional<std::string>("a&quot;b&apos;c"));
  EXPECT_EQ(macos::xml_escape("bad\xFF"), std::nullopt);
  EXPECT_EQ(macos::xml_escape(std::string("ctl\x01")), std::nullopt);
}

TEST_F(TempHome, LaunchAgentLifecycle) {
  std::unique_ptr<LoginItem> agent = macos::make_launch_agent(settings("/Applications/kelvora"));
  fs::path file = home_ / "Library" / "LaunchAgents" / "Kelvora.plist";
  EXPECT_TRUE(agent->disable().ok());
  EXPECT_FALSE(agent->is_enabled().value());
  EXPECT_TRUE(agent->enable().ok());
  EXPECT_TRUE(agent->enable().ok());
  EXPECT_TRUE(agent->is_enabled().value());
  EXPECT_EQ(testing::read_file(file),
            *macos::launch_agent_plist(settings("/Applications/kelvora")));
  EXPECT_TRUE(agent->disable().ok());
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(macos::make_launch_agent(settings("/bad\xFF"))->enable().ok());
}

TEST(RunningExecutable, AbsoluteAndResolved) {
  std::optional<std::string> path = running_executable_path();
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(fs::path(*path), fs::canonical(*path));
  EXPECT_TRUE(fs::path(*path).is_absolute());
}

}  // namespace
}  // namespace kelvora::shell
