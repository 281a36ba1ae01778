#include "screens/qr_segments.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <qrcodegen.hpp>
#include <random>

#include "common/utf8.hpp"

namespace kelvora::screens {
namespace {

constexpr VersionRange SMALL = QR_VERSION_RANGES[0];
constexpr VersionRange MIDDLE = QR_VERSION_RANGES[1];

constexpr QrMode N = QrMode::numeric;
constexpr QrMode A = QrMode::alphanumeric;
constexpr QrMode B = QrMode::byte;

bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool is_alnum(char32_t c) {
  return c < 0x80 && std::string_view("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:")
                             .find(static_cast<char>(c)) != std::string_view::npos;
}

// Bits of one segment, straight from the standard's formulas.
int64_t segment_bits(QrMode mode, const std::u32string& chars, VersionRange range) {
  const auto n = static_cast<int64_t>(chars.size());
  int64_t data = 0;
  if (mode == N) data = 10 * (n / 3) + (n % 3 == 1 ? 4 : n % 3 == 2 ? 7 : 0);
  if (mode == A) data = 11 * (n / 2) + 6 * (n % 2);
  if (mode == B) data = 8 * static_cast<int64_t>(common::encode_utf8(chars).size());
  return 4 + char_count_bits(mode, range) + data;
}

struct Cost {
  int64_t bits;
  size_t segments;
  auto operator<=>(const Cost&) const = default;
};

// The fewest bits, then the fewest segments, over every assignment of a mode
// to each character.
Cost brute_force_cost(const std::u32string& chars, VersionRange range) {
  Cost best{INT64_MAX, 0};
  std::vector<QrMode> modes(chars.size(), N);
  const std::function<void(size_t)> try_from = [&](size_t i) {
    if (i == chars.size()) {
      Cost cost{0, 0};
      for (size_t start = 0; start < chars.size(); ++cost.segments) {
        size_t end = start;
        while (end < chars.size() && modes[end] == modes[start]) ++end;
        cost.bits += segment_bits(modes[start], chars.substr(start, end - start), range);
        start = end;
      }
      best = std::min(best, cost);
      return;
    }
    for (const QrMode m : {N, A, B}) {
      if ((m == N && !is_digit(chars[i])) || (m == A && !is_alnum(chars[i]))) continue;
      modes[i] = m;
      try_from(i + 1);
    }
  };
  try_from(0);
  return chars.empty() ? Cost{0, 0} : best;
}

std::vector<QrMode> modes_of(const SegmentPlan& plan) {
  std::vector<QrMode> modes;
  for (const QrRun& run : plan.runs) modes.push_back(run.mode);
  return modes;
}

// The plan is a real split of `text` whose runs fit their modes and add up to its bit count.
void expect_sound_plan(const SegmentPlan& plan, const std::string& text, VersionRange range) {
  std::string joined;
  int64_t bits = 0;
  for (size_t i = 0; i < plan.runs.size(); ++i) {
    const QrRun& run = plan.runs[i];
    joined += run.text;
    const std::u32string chars = common::decode_utf8(run.text);
    for (const char32_t c : chars) {
      EXPECT_TRUE(run.mode != N || is_digit(c)) << text;
      EXPECT_TRUE(run.mode != A || is_alnum(c)) << text;
    }
    bits += segment_bits(run.mode, chars, range);
    EXPECT_TRUE(i == 0 || run.mode != plan.runs[i - 1].mode) << text;
  }
  EXPECT_EQ(joined, text);
  EXPECT_EQ(bits, plan.bits) << text;
}

TEST(PlanSegments, SplitsOnlyWhereItSavesBits) {
  const struct {
    const char* text;
    std::vector<QrMode> modes;
    int64_t bits;
  } cases[] = {
      {"", {}, 0},
      {"0123456789", {N}, 48},
      {"HELLO WORLD", {A}, 74},
      {"abc", {B}, 36},
      {"ABC123", {A}, 46},          // a short digit run stays alphanumeric
      {"AB123456", {A}, 57},        // six digits still do not pay for a header
      {"AB123456789", {A, N}, 68},  // nine do
      {"ABC123456789012", {A, N}, 84},
      {"a123b", {B}, 52},             // digits inside bytes: too few to split
      {"a12345678b", {B, N, B}, 81},  // enough to split
      {"Zoë-ключ", {B}, 116},         // 13 bytes of UTF-8
      {"kelvora://settings/computer?code=ABCD1234", {B, A}, 333},
      {"kelvora://settings/computer?code=12345678", {B, N}, 317},
      {"kelvora://settings/computer?code=abcd2345", {B, N}, 336},  // four trailing digits pay
      {"kelvora://settings/computer?code=abc234", {B}, 324},       // three only tie: one segment
  };
  for (const auto& c : cases) {
    const SegmentPlan plan = plan_segments(c.text, SMALL);
    EXPECT_EQ(modes_of(plan), c.modes) << c.text;
    EXPECT_EQ(plan.bits, c.bits) << c.text;
    expect_sound_plan(plan, c.text, SMALL);
  }
}

TEST(PlanSegments, WiderCountFieldsChangeTheBestSplit) {
  const std::string text = "aaaa1234567aaaa";
  EXPECT_EQ(modes_of(plan_segments(text, SMALL)), (std::vector<QrMode>{B, N, B}));
  EXPECT_EQ(plan_segments(text, SMALL).bits, 126);
  EXPECT_EQ(modes_of(plan_segments(text, MIDDLE)), (std::vector<QrMode>{B}));
  EXPECT_EQ(plan_segments(text, MIDDLE).bits, 140);
}

TEST(PlanSegments, MatchesAnExhaustiveSearchForBitsThenSegments) {
  // Characters of every class, with a two-byte one among the bytes.
  const std::u32string alphabet = U"0129AZ: aé";
  std::mt19937 random(20240611);
  for (int round = 0; round < 400; ++round) {
    std::u32string chars(1 + random() % 9, U' ');
    for (char32_t& c : chars) c = alphabet[random() % alphabet.size()];
    const std::string text = common::encode_utf8(chars);
    for (const VersionRange range : QR_VERSION_RANGES) {
      const SegmentPlan plan = plan_segments(text, range);
      const Cost best = brute_force_cost(chars, range);
      ASSERT_EQ(plan.bits, best.bits) << text << " from version " << range.first;
      ASSERT_EQ(plan.runs.size(), best.segments) << text << " from version " << range.first;
      expect_sound_plan(plan, text, range);
    }
  }
}

TEST(PlanSegments, BitCountAgreesWithTheEncoder) {
  using qrcodegen::QrSegment;
  const char* texts[] = {"kelvora://settings/computer?code=ABCD1234", "a12345678b", "0",
                         "AB123456789", "kelvora://settings/computer?code=Zoë-ключ"};
  for (const char* text : texts) {
    for (const VersionRange range : QR_VERSION_RANGES) {
      const SegmentPlan plan = plan_segments(text, range);
      std::vector<QrSegment> segments;
      for (const QrRun& run : plan.runs) {
        if (run.mode == N) segments.push_back(QrSegment::makeNumeric(run.text.c_str()));
        if (run.mode == A) segments.push_back(QrSegment::makeAlphanumeric(run.text.c_str()));
        if (run.mode == B)
          segments.push_back(QrSegment::makeBytes({run.text.begin(), run.text.end()}));
      }
      EXPECT_EQ(QrSegment::getTotalBits(segments, range.first), plan.bits) << text;
    }
  }
}

TEST(PlanSegments, InvalidUtf8CountsAsReplacementCharacters) {
  const SegmentPlan plan = plan_segments("ab\xff", SMALL);
  ASSERT_EQ(plan.runs.size(), 1u);
  EXPECT_EQ(plan.runs[0].text, "ab\xEF\xBF\xBD");
  EXPECT_EQ(plan.bits, 12 + 5 * 8);
}

}  // namespace
}  // namespace kelvora::screens
