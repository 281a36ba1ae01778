// The GNOME Shell extension we ship: the file set for the running shell's
// version, written once under the user's extensions folder.
#include "tracker/linux/gnome/gnome_extension.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/json.hpp"
#include "support/temp_folder.hpp"

namespace kelvora::tracker::linux_desktop {
namespace {

TEST(GnomeExtension, ShellVersions) {
  EXPECT_EQ(shell_major_version("43.9"), 43);
  EXPECT_EQ(shell_major_version("46"), 46);
  EXPECT_EQ(shell_major_version("45.beta"), 45);
  EXPECT_FALSE(shell_major_version(""));
  EXPECT_FALSE(shell_major_version("x43"));
  EXPECT_FALSE(shell_major_version("0.1"));
}

TEST(GnomeExtension, OneFileSetPerFormat) {
  struct Case {
    int major;
    const char* has;
    const char* lacks;
    const char* version;
  };
  for (const Case& c : {Case{43, "function init()", "export default", "44"},
                        Case{44, "imports.gi", "import Gio", "43"},
                        Case{45, "export default class", "imports.gi", "45"},
                        Case{47, "extends Extension", "function init()", "47"}}) {
    const ExtensionFiles files = gnome_extension_files(c.major);
    EXPECT_NE(files.extension_js.find(c.has), std::string::npos) << c.major;
    EXPECT_EQ(files.extension_js.find(c.lacks), std::string::npos) << c.major;
    for (const char* shared :
         {"notify::focus-window", "get_gtk_application_id", "get_sandboxed_app_id", "get_wm_class",
          "get_pid", "Changed", "/app/kelvora/FrontWindow"})
      EXPECT_NE(files.extension_js.find(shared), std::string::npos) << shared;
    const Json metadata = Json::parse(files.metadata_json);
    EXPECT_EQ(metadata["uuid"], GNOME_EXTENSION_UUID);
    EXPECT_NE(
        std::find(metadata["shell-version"].begin(), metadata["shell-version"].end(), c.version),
        metadata["shell-version"].end())
        << c.major;
  }
}

// It answers only processes running the program's file, never sends a
// title, and takes itself off the enabled list once that file is gone.
TEST(GnomeExtension, NamesTheProgramItAnswersAndGivesNoTitle) {
  for (int major : {43, 45}) {
    const std::string script =
        gnome_extension_files(major, "/opt/it's \"odd\"/kelvora").extension_js;
    EXPECT_NE(script.find(R"(const PROGRAM = "/opt/it's \"odd\"/kelvora";)"), std::string::npos);
    EXPECT_NE(script.find(R"(const UUID = "kelvora-front-window@kelvora.app";)"),
              std::string::npos);
    for (const char* part : {"GetConnectionUnixProcessID", "/exe", "AccessDenied",
                             "emit_signal(reader", "takeOffEnabledList", "'(sssu)'"})
      EXPECT_NE(script.find(part), std::string::npos) << major << " " << part;
    EXPECT_EQ(script.find("get_title"), std::string::npos) << major;
    EXPECT_EQ(script.find("emit_signal('Changed'"), std::string::npos) << major;
  }
  // A name that is not UTF-8 matches no process instead of breaking the script.
  EXPECT_NE(gnome_extension_files(45, "/opt/\xff/kelvora").extension_js.find("const PROGRAM = \""),
            std::string::npos);
}

TEST(GnomeExtension, InstalledOnceUnderTheUsersExtensions) {
  testing::TempFolder data_home;
  ASSERT_TRUE(install_gnome_extension(data_home.path(), 43));
  const auto folder =
      data_home.path() / "gnome-shell" / "extensions" / std::string(GNOME_EXTENSION_UUID);
  const auto script = folder / "extension.js";
  ASSERT_TRUE(std::filesystem::exists(folder / "metadata.json"));
  const auto written = std::filesystem::last_write_time(script);
  ASSERT_TRUE(install_gnome_extension(data_home.path(), 43));  // unchanged files stay
  EXPECT_EQ(std::filesystem::last_write_time(script), written);
  ASSERT_TRUE(install_gnome_extension(data_home.path(), 45));  // a newer shell: the module set
  EXPECT_NE(testing::read_file(script).find("export default"), std::string::npos);
  EXPECT_FALSE(install_gnome_extension("", 43));  // no home: an error, no crash
}

}  // namespace
}  // namespace kelvora::tracker::linux_desktop
