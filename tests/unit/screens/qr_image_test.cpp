#include "screens/qr_image.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "screens/png.hpp"
#include "screens/qr_symbol.hpp"
#include "support/temp_folder.hpp"

namespace kelvora::screens {
namespace {

std::vector<std::string> checkerboard(size_t n) {
  std::vector<std::string> rows(n, std::string(n, '.'));
  for (size_t y = 0; y < n; ++y)
    for (size_t x = 0; x < n; ++x)
      if ((x + y) % 2 == 0) rows[y][x] = '#';
  return rows;
}

TEST(QrImage, EveryPixelTakesTheModuleUnderIt) {
  for (const size_t n : {21u, 29u, 37u, 57u, 148u, 177u}) {
    const auto rows = checkerboard(n);
    const GreyImage image = qr_image(rows);
    ASSERT_EQ(image.width, 148);
    ASSERT_EQ(image.height, 148);
    std::vector<int> widths(n, 0);
    for (size_t y = 0; y < 148; ++y) {
      for (size_t x = 0; x < 148; ++x) {
        const bool dark = rows[y * n / 148][x * n / 148] == '#';
        ASSERT_EQ(image.pixels[y * 148 + x], dark ? 0 : 255) << n << " at " << x << "," << y;
        if (y == 0) ++widths[x * n / 148];
      }
    }
    if (n <= 148) {
      // Modules differ in width by at most one pixel.
      const auto [narrow, wide] = std::minmax_element(widths.begin(), widths.end());
      EXPECT_LE(*wide - *narrow, 1) << n;
      EXPECT_GE(*narrow, 1) << n;
    }
  }
}

TEST(QrImage, NoGridOrARaggedOneDrawsWhite) {
  for (const auto& rows : {std::vector<std::string>{}, std::vector<std::string>{"#.", "#"}}) {
    const GreyImage image = qr_image(rows);
    EXPECT_EQ(image.pixels, std::vector<std::uint8_t>(148 * 148, 255));
  }
}

TEST(Png, RefusesPixelsThatDoNotMatchTheSize) {
  EXPECT_TRUE(encode_png({2, 2, {0, 0, 0}}).empty());
  EXPECT_TRUE(encode_png({0, 0, {}}).empty());
  EXPECT_EQ(encode_png({1, 1, {0}}).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

// The real decoder reads the image a phone camera would see: the 148 px
// symbol inside a white border, as the page's white box draws it.
class ZbarDecoding : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }

  static std::string run(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buffer[4096];
    for (size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
      out.append(buffer, n);
    return out;
  }

  // Writes the screen's image of `content`, checks its size, adds the border
  // and returns what zbarimg reads, byte for byte.
  std::string decode(const std::string& content) {
    const std::string png = encode_png(qr_image(qr_grid(content)));
    const auto plain = dir_ / "qr.png", framed = dir_ / "framed.png";
    std::ofstream(plain, std::ios::binary)
        .write(png.data(), static_cast<std::streamsize>(png.size()));
    EXPECT_EQ(run("identify -format %w,%h '" + plain.string() + "'"), "148,148");
    run("convert '" + plain.string() + "' -bordercolor white -border 16 '" + framed.string() + "'");
    return run("zbarimg --quiet --raw -Sbinary '" + framed.string() + "' 2>/dev/null");
  }

  const testing::TempFolder folder_;
  const std::filesystem::path& dir_ = folder_.path();
};

TEST_F(ZbarDecoding, ReadsBackThePairingAddressForManyCodes) {
  const char* codes[] = {"12345678",
                         "ABCD1234",
                         "ABCDEFGH",
                         "abcd2345",
                         "Zoë-ключ",
                         "XYZ",
                         "A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7r8S9t0"};
  for (const char* code : codes)
    EXPECT_EQ(decode(pairing_qr_content(code)), pairing_qr_content(code)) << code;
}

}  // namespace
}  // namespace kelvora::screens
