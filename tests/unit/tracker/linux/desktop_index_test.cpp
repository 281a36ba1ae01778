// Reading desktop files: the localised name, which files count, and which
// folder wins.
#include "tracker/linux/desktop_index.hpp"

#include <gtest/gtest.h>

#include "support/temp_folder.hpp"

namespace kelvora::tracker::linux_desktop {
namespace {

using kelvora::testing::TempFolder;

constexpr std::string_view EDITOR = R"([Desktop Entry]
# a comment
Type=Application
Name=Text Editor
Name[de]=Texteditor
Name[de_AT]=Texteditor (AT)
Name[sr@latin]=Uređivač
Name[fr] = Éditeur\stexte
StartupWMClass=gnome-text-editor
Exec=gnome-text-editor %U

[Desktop Action new-window]
Name=New Window
Type=Link
)";

TEST(DesktopEntry, NameFollowsTheLocale) {
  struct Case {
    const char* locale;
    const char* name;
  };
  const Case cases[] = {
      {"", "Text Editor"},           {"C", "Text Editor"},
      {"C.UTF-8", "Text Editor"},    {"en_US.UTF-8", "Text Editor"},
      {"de_DE.UTF-8", "Texteditor"}, {"de_AT.UTF-8", "Texteditor (AT)"},
      {"de", "Texteditor"},          {"sr_RS.UTF-8@latin", "Uređivač"},
      {"fr_FR", "Éditeur texte"},  // spaces around "=" and the \s escape
  };
  for (const Case& c : cases) {
    const auto entry = parse_desktop_entry(EDITOR, c.locale);
    ASSERT_TRUE(entry) << c.locale;
    EXPECT_EQ(entry->name, c.name) << c.locale;
    EXPECT_EQ(entry->startup_wm_class, "gnome-text-editor");
  }
}

TEST(DesktopEntry, LocaleVariantsBestFirst) {
  EXPECT_EQ(locale_variants("de_DE.UTF-8@euro"),
            (std::vector<std::string>{"de_DE@euro", "de_DE", "de@euro", "de"}));
  EXPECT_EQ(locale_variants("pt_BR"), (std::vector<std::string>{"pt_BR", "pt"}));
  EXPECT_TRUE(locale_variants("POSIX").empty());
}

TEST(DesktopEntry, OnlyApplicationsWithANameCount) {
  struct Case {
    const char* text;
    bool taken;
  };
  const Case cases[] = {
      {"[Desktop Entry]\nType=Link\nName=Site\n", false},
      {"[Desktop Entry]\nType=Application\n", false},
      {"[Other Group]\nType=Application\nName=X\n", false},
      {"Type=Application\nName=X\n", false},  // outside any group
      {"", false},
      {"\xff\xfe\x00garbage", false},
      {"[Desktop Entry]\r\nType=Application\r\nName=Windows lines\r\n", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parse_desktop_entry(c.text, "").has_value(), c.taken) << c.text;
}

TEST(DesktopEntry, InvalidUtf8InTheNameIsRepaired) {
  const auto entry = parse_desktop_entry("[Desktop Entry]\nType=Application\nName=Bad\xc3(\n", "");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->name, "Bad\uFFFD(");
}

TEST(DesktopIndex, ScansFoldersInOrderAndFindsByIdOrClass) {
  TempFolder home, system;
  home.write("applications/org.example.Notes.desktop",
             "[Desktop Entry]\nType=Application\nName=My Notes\n");
  home.write("applications/hidden-app.desktop", "[Desktop Entry]\nHidden=true\n");
  system.write("applications/org.example.Notes.desktop",
               "[Desktop Entry]\nType=Application\nName=Notes\nStartupWMClass=notes-system\n");
  system.write("applications/hidden-app.desktop",
               "[Desktop Entry]\nType=Application\nName=Hidden\n");
  system.write("applications/kde4/okular.desktop",
               "[Desktop Entry]\nType=Application\nName=Okular\nStartupWMClass=Okular-Main\n");
  system.write("applications/readme.txt", "[Desktop Entry]\nType=Application\nName=No\n");
  system.write("applications/.desktop", "[Desktop Entry]\nType=Application\nName=No\n");

  const DesktopIndex index = DesktopIndex::scan(
      {home.path() / "applications", "/nonexistent/applications", system.path() / "applications"},
      "");
  ASSERT_NE(index.by_id("org.example.notes"), nullptr);
  EXPECT_EQ(index.by_id("ORG.EXAMPLE.NOTES")->name, "My Notes");  // the earlier folder wins
  EXPECT_EQ(index.by_wm_class("notes-system"), nullptr);          // the shadowed file is not read
  EXPECT_EQ(index.by_id("hidden-app"), nullptr);  // deleted by the user's Hidden=true
  ASSERT_NE(index.by_id("kde4-okular"), nullptr);
  EXPECT_EQ(index.by_wm_class("okular-main")->id, "kde4-okular");
  EXPECT_EQ(index.by_id("readme"), nullptr);
  EXPECT_EQ(index.size(), 3u);
}

}  // namespace
}  // namespace kelvora::tracker::linux_desktop
