#include "screens/qr_symbol.hpp"

#include <gtest/gtest.h>

#include <qrcodegen.hpp>

namespace kelvora::screens {
namespace {

using qrcodegen::QrCode;
using qrcodegen::QrSegment;

struct FormatInfo {
  int ecc_bits;  // M is 0, L 1, H 2, Q 3
  int mask;
};

// The format information as drawn beside the top-left finder pattern.
FormatInfo read_format(const std::vector<std::string>& rows) {
  const auto dark = [&](int x, int y) {
    return rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#';
  };
  int bits = 0;
  for (int i = 0; i <= 5; ++i) bits |= dark(8, i) << i;
  bits |= dark(8, 7) << 6;
  bits |= dark(8, 8) << 7;
  bits |= dark(7, 8) << 8;
  for (int i = 9; i < 15; ++i) bits |= dark(14 - i, 8) << i;
  const int data = (bits ^ 0x5412) >> 10;
  return {data >> 3, data & 7};
}

std::vector<std::string> rows_of(const QrCode& qr) {
  std::vector<std::string> rows;
  for (int y = 0; y < qr.getSize(); ++y) {
    std::string row;
    for (int x = 0; x < qr.getSize(); ++x) row += qr.getModule(x, y) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

TEST(QrContent, IsThePhoneAddressWithTheCodeAsIssued) {
  EXPECT_EQ(pairing_qr_content("ABCD1234"), "kelvora://settings/computer?code=ABCD1234");
}

TEST(EncodeQr, LevelMEvenWhereAHigherLevelWouldFit) {
  for (const char* text :
       {"A", "kelvora://settings/computer?code=ABCD1234", "01234567890123456789"}) {
    const auto symbol = encode_qr(text);
    ASSERT_TRUE(symbol) << text;
    const FormatInfo format = read_format(symbol->rows);
    EXPECT_EQ(format.ecc_bits, 0) << text;
    EXPECT_EQ(format.mask, symbol->mask) << text;
    EXPECT_EQ(symbol->rows.size(), static_cast<size_t>(17 + 4 * symbol->version));
  }
  EXPECT_EQ(encode_qr("A")->version, 1);
}

TEST(EncodeQr, SingleModeTextsMatchTheEncodersOwnSymbolAcrossVersionBands) {
  // One mode throughout: the fewest-bits split is one segment, so the symbol
  // must be the encoder's own, at every length around the band edges.
  struct Sweep {
    char fill;
    int from, to;
  };
  const Sweep sweeps[] = {{'7', 1, 24},      {'7', 430, 436}, {'7', 2542, 2548}, {'Q', 260, 266},
                          {'Q', 1540, 1546}, {'q', 178, 184}, {'q', 1057, 1063}};
  for (const Sweep& s : sweeps) {
    for (int n = s.from; n <= s.to; ++n) {
      const std::string text(static_cast<size_t>(n), s.fill);
      const QrCode reference = QrCode::encodeSegments(QrSegment::makeSegments(text.c_str()),
                                                      QrCode::Ecc::MEDIUM, 1, 40, -1, false);
      const auto symbol = encode_qr(text);
      ASSERT_TRUE(symbol) << n;
      ASSERT_EQ(symbol->version, reference.getVersion()) << s.fill << " × " << n;
      ASSERT_EQ(symbol->rows, rows_of(reference)) << s.fill << " × " << n;
    }
  }
}

TEST(EncodeQr, SmallestVersionAtTheBandEdge) {
  // Level M holds 180 bytes in version 9 and 213 in version 10.
  EXPECT_EQ(encode_qr(std::string(180, 'a'))->version, 9);
  EXPECT_EQ(encode_qr(std::string(181, 'a'))->version, 10);
  EXPECT_EQ(encode_qr(std::string(213, 'a'))->version, 10);
  EXPECT_EQ(encode_qr(std::string(214, 'a'))->version, 11);
}

TEST(EncodeQr, MixedTextTakesASmallerVersionThanOneByteSegment) {
  // 33 bytes of address and 96 digits: as bytes 1044 bits (version 8), split 610 (version 5).
  const std::string text = pairing_qr_content(std::string(96, '5'));
  const auto symbol = encode_qr(text);
  ASSERT_TRUE(symbol);
  const QrCode as_bytes = QrCode::encodeSegments({QrSegment::makeBytes({text.begin(), text.end()})},
                                                 QrCode::Ecc::MEDIUM, 1, 40, -1, false);
  EXPECT_EQ(as_bytes.getVersion(), 8);
  EXPECT_EQ(symbol->version, 5);
  EXPECT_EQ(symbol->plan.runs.size(), 2u);
}

TEST(EncodeQr, TooLongForVersion40GivesNoSymbol) {
  EXPECT_EQ(encode_qr(std::string(2331, 'a'))->version, 40);
  EXPECT_FALSE(encode_qr(std::string(2332, 'a')));
  EXPECT_TRUE(qr_grid(std::string(5000, 'a')).empty());
}

}  // namespace
}  // namespace kelvora::screens
