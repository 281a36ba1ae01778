// From a window's texts to the identifier and name a sample carries.
#include "tracker/linux/window_identity.hpp"

#include <gtest/gtest.h>

#include "support/temp_folder.hpp"
#include "tracker/linux/application_lookup.hpp"

namespace kelvora::tracker::linux_desktop {
namespace {

using kelvora::testing::TempFolder;

struct Identify : ::testing::Test {
  TempFolder folder;
  DesktopIndex index;

  void SetUp() override {
    folder.write("org.gnome.TextEditor.desktop",
                 "[Desktop Entry]\nType=Application\nName=Text Editor\nName[de]=Texteditor\n");
    folder.write(
        "google-chrome.desktop",
        "[Desktop Entry]\nType=Application\nName=Google Chrome\nStartupWMClass=Google-chrome\n");
    folder.write("gimp.desktop",
                 "[Desktop Entry]\nType=Application\nName=GNU Image Manipulation Program\n");
    folder.write("vlc-player.desktop",
                 "[Desktop Entry]\nType=Application\nName=VLC media player\nStartupWMClass=vlc\n");
    index = DesktopIndex::scan({folder.path()}, "de_DE.UTF-8");
  }
};

TEST_F(Identify, Table) {
  struct Case {
    WindowIdentity window;
    std::optional<std::string> identifier;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      // GTK application id with its desktop file: the localised name.
      {{"org.gnome.TextEditor", "gnome-text-editor", "Gnome-text-editor"},
       "org.gnome.TextEditor",
       "Texteditor"},
      // StartupWMClass match; the alias gives the macOS identifier.
      {{std::nullopt, "google-chrome", "Google-chrome"}, "com.google.Chrome", "Google Chrome"},
      // File-name match on the class.
      {{std::nullopt, "gimp-2.10", "Gimp"}, "gimp", "GNU Image Manipulation Program"},
      // StartupWMClass matches the instance.
      {{std::nullopt, "vlc", "VLC"}, "vlc-player", "VLC media player"},
      // No desktop file: the class for both.
      {{std::nullopt, "xterm", "XTerm"}, "XTerm", "XTerm"},
      // Wayland app ids name the same applications as the X11 texts do.
      {{.app_id = "org.gnome.TextEditor"}, "org.gnome.TextEditor", "Texteditor"},
      {{.app_id = "google-chrome"}, "com.google.Chrome", "Google Chrome"},
      {{.app_id = "vlc"}, "vlc-player", "VLC media player"},  // by StartupWMClass
      {{.app_id = "firefox-esr"}, "org.mozilla.firefox", "firefox-esr"},
      {{.app_id = "code"}, "com.microsoft.VSCode", "code"},
      {{.app_id = "gtkwin.py"}, "gtkwin.py", "gtkwin.py"},  // no desktop file
      // KWin and GNOME tell both: the class names, the app id finds the file.
      {{.wm_class = "gnome-text-editor", .app_id = "org.gnome.TextEditor"},
       "org.gnome.TextEditor",
       "Texteditor"},
      // Alias by class alone, name from the class.
      {{std::nullopt, "code", "Code"}, "com.microsoft.VSCode", "Code"},
      {{std::nullopt, "jetbrains-idea", "jetbrains-idea"},
       "com.jetbrains.intellij",
       "jetbrains-idea"},
      {{std::nullopt, "Navigator", "firefox-esr"}, "org.mozilla.firefox", "firefox-esr"},
      // Alias by GTK application id.
      {{"app.kelvora.desktop", std::nullopt, std::nullopt}, "app.kelvora.desktop", std::nullopt},
      // GTK id without desktop file or class.
      {{"org.example.Tool", std::nullopt, std::nullopt}, "org.example.Tool", std::nullopt},
      // Only the instance.
      {{std::nullopt, "lonely", std::nullopt}, "lonely", "lonely"},
      // Nothing at all, or only empty texts.
      {{std::nullopt, std::nullopt, std::nullopt}, std::nullopt, std::nullopt},
      {{"", "", ""}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const ForegroundApp app = identify_application(c.window, index);
    const std::string label = c.window.wm_class.value_or(c.window.gtk_application_id.value_or("-"));
    EXPECT_EQ(app.identifier, c.identifier) << label;
    EXPECT_EQ(app.name, c.name) << label;
  }
}

// A program installed while the lookup runs is named by its next window,
// and one removed is no longer.
TEST(ApplicationLookup, NoticesProgramsInstalledAndRemovedWhileItRuns) {
  TempFolder data;
  data.write("applications/org.gnome.TextEditor.desktop",
             "[Desktop Entry]\nType=Application\nName=Text Editor\n");
  ApplicationLookup lookup({data.path() / "applications"}, "C");
  const WindowIdentity konsole{
      .wm_instance = "konsole", .wm_class = "konsole", .app_id = "org.kde.konsole"};
  EXPECT_EQ(lookup.identify(konsole).name, "konsole");

  data.write("applications/org.kde.konsole.desktop",
             "[Desktop Entry]\nType=Application\nName=Konsole\nStartupWMClass=konsole\n");
  EXPECT_EQ(lookup.identify(konsole).name, "Konsole");
  EXPECT_EQ(lookup.identify(konsole).identifier, "org.kde.konsole");

  // Installed the way package managers do it: written aside, then renamed.
  data.write("incoming.desktop", "[Desktop Entry]\nType=Application\nName=Kitty\n");
  std::filesystem::rename(data.path() / "incoming.desktop",
                          data.path() / "applications" / "kitty.desktop");
  const WindowIdentity kitty{.wm_instance = "kitty", .wm_class = "kitty"};
  EXPECT_EQ(lookup.identify(kitty).name, "Kitty");

  std::filesystem::remove(data.path() / "applications" / "org.kde.konsole.desktop");
  EXPECT_EQ(lookup.identify(konsole).name, "konsole");
}

}  // namespace
}  // namespace kelvora::tracker::linux_desktop
