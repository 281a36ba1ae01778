// The pairing QR Code on arbitrary texts up to past the version-40 limit:
// plan_segments and encode_qr. Properties:
//   - the plan's runs put together are the text (invalid UTF-8 as U+FFFD),
//     each run's characters fit its mode, neighbours have other modes, and
//     the plan's bit count is what its runs take;
//   - for texts of up to 6 characters, the plan's bit count equals the
//     fewest bits over every assignment of modes (brute force);
//   - the symbol is square, 4·version+17 modules, and its format
//     information (read back from the grid) says level M and the mask the
//     symbol reports;
//   - the version is the smallest that holds the plan for its range: at
//     every smaller version the library refuses it as too long;
//   - a text that does not fit at all is longer than version 40 holds.
#include <cstdint>
#include <qrcodegen.hpp>
#include <string>
#include <vector>

#include "common/utf8.hpp"
#include "property_check.hpp"
#include "screens/png.hpp"
#include "screens/qr_image.hpp"
#include "screens/qr_segments.hpp"
#include "screens/qr_symbol.hpp"

using namespace kelvora;
using namespace kelvora::screens;
using kelvora::fuzz::hex;

namespace {

constexpr std::string_view ALNUM = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";

bool fits(QrMode mode, char32_t c) {
  if (mode == QrMode::numeric) return c >= U'0' && c <= U'9';
  if (mode == QrMode::alphanumeric)
    return c < 0x80 && ALNUM.find(static_cast<char>(c)) != std::string_view::npos;
  return true;
}

int utf8_bytes(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

int64_t data_bits(QrMode mode, const std::u32string& chars) {
  const int64_t n = static_cast<int64_t>(chars.size());
  if (mode == QrMode::numeric) return 10 * (n / 3) + (n % 3 == 1 ? 4 : n % 3 == 2 ? 7 : 0);
  if (mode == QrMode::alphanumeric) return 11 * (n / 2) + 6 * (n % 2);
  int64_t bytes = 0;
  for (char32_t c : chars) bytes += utf8_bytes(c);
  return 8 * bytes;
}

int64_t run_bits(QrMode mode, const std::u32string& chars, VersionRange range) {
  return 4 + char_count_bits(mode, range) + data_bits(mode, chars);
}

int64_t brute_force(const std::u32string& chars, VersionRange range) {
  const size_t n = chars.size();
  size_t total = 1;
  for (size_t i = 0; i < n; ++i) total *= 3;
  int64_t best = INT64_MAX;
  std::vector<QrMode> modes(n);
  for (size_t code = 0; code < total; ++code) {
    size_t c = code;
    bool ok = true;
    for (size_t i = 0; i < n; ++i, c /= 3) {
      modes[i] = static_cast<QrMode>(c % 3);
      ok = ok && fits(modes[i], chars[i]);
    }
    if (!ok) continue;
    int64_t bits = 0;
    for (size_t i = 0; i < n;) {
      size_t j = i;
      while (j < n && modes[j] == modes[i]) ++j;
      bits += run_bits(modes[i], chars.substr(i, j - i), range);
      i = j;
    }
    best = std::min(best, bits);
  }
  return best;
}

std::vector<qrcodegen::QrSegment> segments_of(const SegmentPlan& plan) {
  std::vector<qrcodegen::QrSegment> out;
  for (const QrRun& run : plan.runs) {
    if (run.mode == QrMode::numeric)
      out.push_back(qrcodegen::QrSegment::makeNumeric(run.text.c_str()));
    else if (run.mode == QrMode::alphanumeric)
      out.push_back(qrcodegen::QrSegment::makeAlphanumeric(run.text.c_str()));
    else
      out.push_back(qrcodegen::QrSegment::makeBytes(
          std::vector<std::uint8_t>(run.text.begin(), run.text.end())));
  }
  return out;
}

bool fits_version_by_library(const SegmentPlan& plan, int version) {
  try {
    (void)qrcodegen::QrCode::encodeSegments(segments_of(plan), qrcodegen::QrCode::Ecc::MEDIUM,
                                            version, version, -1, false);
    return true;
  } catch (const qrcodegen::data_too_long&) {
    return false;
  }
}

// Data bits of each version at level M, from the module count and the
// error-correction table; checked against the library once at start.
int capacity_bits(int v) {
  static constexpr int ECC_PER_BLOCK[41] = {-1, 10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22,
                                            24, 24, 28, 28, 26, 26, 26, 26, 28, 28, 28, 28, 28, 28,
                                            28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28};
  static constexpr int BLOCKS[41] = {-1, 1,  1,  1,  2,  2,  4,  4,  4,  5,  5,  5,  8,  9,
                                     9,  10, 10, 11, 13, 14, 16, 17, 17, 18, 20, 21, 23, 25,
                                     26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49};
  int modules = (16 * v + 128) * v + 64;
  if (v >= 2) {
    const int align = v / 7 + 2;
    modules -= (25 * align - 10) * align - 55;
    if (v >= 7) modules -= 36;
  }
  return (modules / 8 - ECC_PER_BLOCK[v] * BLOCKS[v]) * 8;
}

bool fits_version(const SegmentPlan& plan, int version) {
  return plan.bits <= capacity_bits(version);
}

VersionRange range_of(int version) {
  for (const VersionRange& r : QR_VERSION_RANGES)
    if (version >= r.first && version <= r.last) return r;
  return QR_VERSION_RANGES[2];
}

void check_plan(const std::string& text, const SegmentPlan& plan, VersionRange range) {
  const std::u32string chars = common::decode_utf8(text);
  std::string joined;
  int64_t bits = 0;
  for (size_t i = 0; i < plan.runs.size(); ++i) {
    const QrRun& run = plan.runs[i];
    FUZZ_CHECK(!run.text.empty(), "empty run for " + hex(text));
    if (i > 0)
      FUZZ_CHECK(run.mode != plan.runs[i - 1].mode, "neighbours share a mode: " + hex(text));
    const std::u32string rc = common::decode_utf8(run.text);
    for (char32_t c : rc) FUZZ_CHECK(fits(run.mode, c), "character outside its mode: " + hex(text));
    bits += run_bits(run.mode, rc, range);
    joined += run.text;
  }
  FUZZ_CHECK(joined == common::sanitize_utf8(text), "runs are not the text: " + hex(text));
  FUZZ_CHECK(bits == plan.bits, "plan says " + std::to_string(plan.bits) + " bits, runs take " +
                                    std::to_string(bits) + ": " + hex(text));
  if (!chars.empty() && chars.size() <= 6) {
    const int64_t best = brute_force(chars, range);
    FUZZ_CHECK(plan.bits == best, "plan " + std::to_string(plan.bits) + " bits, fewest " +
                                      std::to_string(best) + " (range " +
                                      std::to_string(range.first) + "): " + hex(text));
  }
}

void check_symbol(const std::string& text, const QrSymbol& symbol) {
  const int v = symbol.version;
  FUZZ_CHECK(v >= 1 && v <= 40, "version " + std::to_string(v));
  const size_t n = static_cast<size_t>(4 * v + 17);
  FUZZ_CHECK(symbol.rows.size() == n, "rows " + std::to_string(symbol.rows.size()));
  for (const std::string& row : symbol.rows) {
    FUZZ_CHECK(row.size() == n, "ragged grid");
    FUZZ_CHECK(row.find_first_not_of("#.") == std::string::npos, "odd module");
  }
  // Format information, first copy, as the symbol carries it.
  const auto dark = [&](size_t x, size_t y) { return symbol.rows[y][x] == '#'; };
  int bits = 0;
  for (int i = 0; i <= 5; ++i) bits |= dark(8, static_cast<size_t>(i)) << i;
  bits |= dark(8, 7) << 6;
  bits |= dark(8, 8) << 7;
  bits |= dark(7, 8) << 8;
  for (int i = 9; i < 15; ++i) bits |= dark(static_cast<size_t>(14 - i), 8) << i;
  const int format = (bits ^ 0x5412) >> 10;
  FUZZ_CHECK((format >> 3) == 0,
             "format information says level " + std::to_string(format >> 3) + ": " + hex(text));
  FUZZ_CHECK((format & 7) == symbol.mask,
             "format mask " + std::to_string(format & 7) + " vs " + std::to_string(symbol.mask));
  check_plan(common::sanitize_utf8(text), symbol.plan, range_of(v));
  // Smallest version: no smaller one holds the plan made for its range.
  for (int smaller = 1; smaller < v; ++smaller) {
    const SegmentPlan plan = plan_segments(common::sanitize_utf8(text), range_of(smaller));
    FUZZ_CHECK(!fits_version(plan, smaller), "version " + std::to_string(v) + " chosen, " +
                                                 std::to_string(smaller) +
                                                 " holds it: " + hex(text));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The capacity table against the library: the longest byte text that
  // fits, and one byte more that does not.
  for (int v = 1; v <= 40; ++v) {
    const VersionRange r = range_of(v);
    const int n = (capacity_bits(v) - 4 - char_count_bits(QrMode::byte, r)) / 8;
    SegmentPlan fit{{{QrMode::byte, std::string(static_cast<size_t>(n), 'x')}}, 0};
    SegmentPlan over{{{QrMode::byte, std::string(static_cast<size_t>(n + 1), 'x')}}, 0};
    FUZZ_CHECK(fits_version_by_library(fit, v) && !fits_version_by_library(over, v),
               "capacity table wrong at version " + std::to_string(v));
    const int digits = (capacity_bits(v) - 4 - char_count_bits(QrMode::numeric, r)) / 10 * 3;
    SegmentPlan nfit{{{QrMode::numeric, std::string(static_cast<size_t>(digits), '1')}}, 0};
    FUZZ_CHECK(fits_version_by_library(nfit, v),
               "numeric capacity wrong at version " + std::to_string(v));
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 10000) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const VersionRange& range : QR_VERSION_RANGES)
    check_plan(text, plan_segments(text, range), range);
  const auto symbol = encode_qr(text);
  if (symbol) {
    check_symbol(text, *symbol);
    const GreyImage image = qr_image(symbol->rows);
    FUZZ_CHECK(!encode_png(image).empty(), "no PNG");
  } else {
    const SegmentPlan plan = plan_segments(common::sanitize_utf8(text), QR_VERSION_RANGES[2]);
    FUZZ_CHECK(!fits_version(plan, 40),
               "refused a text that version 40 holds: " + std::to_string(size) + " bytes");
    // Version 40-M holds 2331 bytes in byte mode: any text up to that (as
    // UTF-8 after repair) fits, whatever its characters.
    const size_t repaired = common::sanitize_utf8(text).size();
    FUZZ_CHECK(repaired > 2331, "refused a text of " + std::to_string(repaired) + " bytes");
  }
  return 0;
}
