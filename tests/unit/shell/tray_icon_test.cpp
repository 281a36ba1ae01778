// The tray's icon in every form a host can take: by name from the theme
// folder found beside the program or in its prefix, the PNG written to a
// folder only this user may use, and the pixels the build made of it.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/embedded_files.hpp"
#include "shell/tray.hpp"
#include "support/temp_folder.hpp"

namespace kelvora::shell {
namespace {

namespace fs = std::filesystem;

const std::string ICON_PNG = std::string(KELVORA_SOURCE_DIR) + "/icons/tray/32x32.png";
const std::string LARGE_ICON_PNG = std::string(KELVORA_SOURCE_DIR) + "/icons/tray/128x128.png";

TEST(TrayIcon, PixelsAreThePngsAsArgbInNetworkOrder) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GdkPixbuf) png = gdk_pixbuf_new_from_file(ICON_PNG.c_str(), &error);
  ASSERT_NE(png, nullptr) << error->message;
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(png));

  const EmbeddedPixels icon = embedded_tray_icon_pixels();
  ASSERT_EQ(icon.width, 32);
  ASSERT_EQ(icon.height, 32);
  ASSERT_EQ(icon.argb.size(), 32u * 32u * 4u);
  const guchar* rgba = gdk_pixbuf_read_pixels(png);
  const int stride = gdk_pixbuf_get_rowstride(png);
  int transparent = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const guchar* want = rgba + y * stride + x * 4;
      const unsigned char* got = icon.argb.data() + (y * 32 + x) * 4;
      const std::string where = std::to_string(x) + "," + std::to_string(y);
      ASSERT_EQ(got[0], want[3]) << "alpha at " << where;
      ASSERT_EQ(got[1], want[0]) << "red at " << where;
      ASSERT_EQ(got[2], want[1]) << "green at " << where;
      ASSERT_EQ(got[3], want[2]) << "blue at " << where;
      transparent += got[0] == 0;
    }
  }
  // A rounded square: its corners show through, most of it does not.
  EXPECT_EQ(icon.argb[0], 0) << "the top left corner is transparent";
  EXPECT_GT(transparent, 0);
  EXPECT_LT(transparent, 32 * 32 / 4);

  // The larger size, for trays at a higher scale, is the 128 px icon.
  const EmbeddedPixels large = embedded_tray_icon_large_pixels();
  ASSERT_EQ(large.width, 128);
  ASSERT_EQ(large.height, 128);
  ASSERT_EQ(large.argb.size(), 128u * 128u * 4u);
  EXPECT_EQ(large.argb[0], 0) << "its top left corner is transparent too";
  EXPECT_EQ(large.argb[(64 * 128 + 64) * 4], 255) << "its middle is opaque";
  g_autoptr(GdkPixbuf) large_png = gdk_pixbuf_new_from_file(LARGE_ICON_PNG.c_str(), &error);
  ASSERT_NE(large_png, nullptr) << error->message;
  const guchar* middle =
      gdk_pixbuf_read_pixels(large_png) + 64 * gdk_pixbuf_get_rowstride(large_png) + 64 * 4;
  EXPECT_EQ(large.argb[(64 * 128 + 64) * 4 + 1], middle[0]) << "it is icons/tray/128x128.png";
}

// Light where the tile is dark: the rim shows the icon's edge on a black
// bar, the dark tile on a light one.
TEST(TrayIcon, ItsEdgeStandsOutOnDarkAndLightBars) {
  const EmbeddedPixels icon = embedded_tray_icon_pixels();
  ASSERT_EQ(icon.argb.size(), 32u * 32u * 4u);
  auto luma = [&](int x, int y) {
    const unsigned char* p = icon.argb.data() + (y * 32 + x) * 4;
    return (299 * p[1] + 587 * p[2] + 114 * p[3]) / 1000;
  };
  // The outermost pixel in the middle of two sides, and the tile between
  // the rim and the ring, in a corner.
  EXPECT_GT(luma(16, 0), 150) << "the rim at the top";
  EXPECT_GT(luma(0, 16), 150) << "the rim at the left";
  EXPECT_LT(luma(5, 5), 40) << "the tile inside it";
}

TEST(TrayIcon, ThemeFolderIsBesideTheProgramElseInItsPrefix) {
  const testing::TempFolder root;
  const std::string icon = std::string("hicolor/32x32/status/") + TRAY_ICON_NAME + ".png";
  struct Case {
    const char* what;
    std::vector<std::string> files;  // below root
    std::optional<std::string> found;
  };
  const Case cases[] = {
      {"a build tree: icons/ beside the program",
       {"bin/icons/" + icon, "share/icons/" + icon},
       "bin/icons"},
      {"installed: share/icons/ of the prefix", {"share/icons/" + icon}, "share/icons"},
      {"a theme folder without the tray's icon",
       {"bin/icons/hicolor/32x32/status/other.png"},
       std::nullopt},
      {"the icon's name a folder", {"bin/icons/" + icon + "/x"}, std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    fs::remove_all(root.path() / "bin");
    fs::remove_all(root.path() / "share");
    fs::create_directories(root.path() / "bin");
    for (const std::string& file : c.files) root.write(file, "png");
    const std::optional<std::string> found = find_tray_icon_theme(root.path() / "bin" / "kelvora");
    EXPECT_EQ(found, c.found ? std::optional((root.path() / *c.found).string()) : std::nullopt)
        << c.what;
  }
}

// Points the runtime and temporary folders somewhere else while it lives.
class ScopedFolders {
 public:
  ScopedFolders(const fs::path& runtime, const fs::path& temporary) {
    save("XDG_RUNTIME_DIR", runtime_);
    save("TMPDIR", temporary_);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("TMPDIR", temporary.c_str(), 1);
  }
  ~ScopedFolders() {
    restore("XDG_RUNTIME_DIR", runtime_);
    restore("TMPDIR", temporary_);
  }

 private:
  static void save(const char* name, std::optional<std::string>& into) {
    if (const char* value = std::getenv(name)) into = value;
  }
  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  std::optional<std::string> runtime_;
  std::optional<std::string> temporary_;
};

TEST(TrayIcon, FileGoesToAFolderOnlyThisUserMayUse) {
  const testing::TempFolder root;
  const fs::path runtime = root.path() / "run";
  const fs::path temporary = root.path() / "tmp";
  fs::create_directories(temporary);
  const fs::path fallback = temporary / ("kelvora-" + std::to_string(::getuid()));
  const fs::path elsewhere = root.path() / "elsewhere";
  fs::create_directories(elsewhere);
  // Closed to others like ours would be: only the link itself gives it away.
  fs::permissions(elsewhere, fs::perms::owner_all);
  struct Case {
    const char* what;
    void (*prepare)(const fs::path& runtime, const fs::path& elsewhere);
    bool in_runtime;
  };
  const Case cases[] = {
      {"a fresh runtime folder",
       [](const fs::path& run, const fs::path&) { fs::create_directories(run); }, true},
      {"our folder open to others",
       [](const fs::path& run, const fs::path&) {
         fs::create_directories(run / "kelvora");
         fs::permissions(run / "kelvora", fs::perms::all);
       },
       false},
      {"our folder a link elsewhere",
       [](const fs::path& run, const fs::path& other) {
         fs::create_directories(run);
         fs::create_directory_symlink(other, run / "kelvora");
       },
       false},
      {"no runtime folder", [](const fs::path&, const fs::path&) {}, false},
  };
  for (const Case& c : cases) {
    fs::remove_all(runtime);
    fs::remove_all(fallback);
    c.prepare(runtime, elsewhere);
    const ScopedFolders folders(runtime, temporary);
    const std::optional<std::string> written = write_tray_icon();
    ASSERT_TRUE(written) << c.what;
    const fs::path folder = c.in_runtime ? runtime / "kelvora" : fallback;
    EXPECT_EQ(fs::path(*written), folder / "tray-icon-32.png") << c.what;
    EXPECT_EQ(testing::read_file(*written), testing::read_file(ICON_PNG)) << c.what;
    EXPECT_EQ(fs::status(*written).permissions(), fs::perms::owner_read | fs::perms::owner_write)
        << c.what;
    struct stat info {};
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0) << c.what;
    EXPECT_TRUE(S_ISDIR(info.st_mode)) << c.what;
    EXPECT_EQ(info.st_mode & 0777, 0700u) << c.what;
    EXPECT_TRUE(fs::is_empty(elsewhere)) << c.what << ": nothing written through the link";
  }
}

}  // namespace
}  // namespace kelvora::shell
