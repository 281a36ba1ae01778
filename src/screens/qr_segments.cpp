#include "screens/qr_segments.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "common/utf8.hpp"

namespace kelvora::screens {
namespace {

constexpr int MODE_INDICATOR_BITS = 4;
constexpr std::string_view ALPHANUMERIC_CHARSET = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";

// A segment still open at the current character, described so that the bits
// of any continuation depend on the state alone: the mode, and for numeric
// and alphanumeric the count modulo the group size (3 digits take 10 bits, 2
// characters 11). Counting whole bits this way keeps the search exact.
enum State { n1, n2, n0, a1, a0, b, state_count };

constexpr QrMode mode_of(int s) {
  return s <= n0 ? QrMode::numeric : s <= a0 ? QrMode::alphanumeric : QrMode::byte;
}

bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool is_alphanumeric(char32_t c) {
  return c < 0x80 && ALPHANUMERIC_CHARSET.find(static_cast<char>(c)) != std::string_view::npos;
}

int utf8_length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

struct Step {
  int state;  // the state after the character
  int bits;   // the bits it adds
};

// Adding character `c` to an open segment in state `s`; none when the mode
// cannot hold it.
std::optional<Step> extend(int s, char32_t c) {
  switch (s) {
    case n1:
      return is_digit(c) ? std::optional<Step>({n2, 3}) : std::nullopt;
    case n2:
      return is_digit(c) ? std::optional<Step>({n0, 3}) : std::nullopt;
    case n0:
      return is_digit(c) ? std::optional<Step>({n1, 4}) : std::nullopt;
    case a1:
      return is_alphanumeric(c) ? std::optional<Step>({a0, 5}) : std::nullopt;
    case a0:
      return is_alphanumeric(c) ? std::optional<Step>({a1, 6}) : std::nullopt;
    default:
      return Step{b, 8 * utf8_length(c)};
  }
}

// Opening a segment of the mode of state `s` (N1, A1 or B) with `c`.
std::optional<Step> open(int s, char32_t c, VersionRange range) {
  const int header = MODE_INDICATOR_BITS + char_count_bits(mode_of(s), range);
  if (s == n1) return is_digit(c) ? std::optional<Step>({n1, header + 4}) : std::nullopt;
  if (s == a1) return is_alphanumeric(c) ? std::optional<Step>({a1, header + 6}) : std::nullopt;
  return Step{b, header + 8 * utf8_length(c)};
}

constexpr int64_t UNREACHABLE = std::numeric_limits<int64_t>::max();

struct Cell {
  int64_t bits = UNREACHABLE;
  int64_t segments = 0;  // second measure: of two equal splits the one with fewer segments wins
  int previous = -1;     // state at the character before; -1 at the text's start
  bool opens = false;    // a new segment starts at this character

  bool cheaper_than(const Cell& other) const {
    return bits != other.bits ? bits < other.bits : segments < other.segments;
  }
};

using Row = std::array<Cell, state_count>;

int cheapest(const Row& row) {
  int best = 0;
  for (int s = 1; s < state_count; ++s)
    if (row[s].cheaper_than(row[best])) best = s;
  return best;
}

void keep_cheaper(Cell& slot, const Cell& candidate) {
  if (candidate.cheaper_than(slot)) slot = candidate;
}

Row next_row(const Row* before, char32_t c, VersionRange range) {
  Row row;
  if (before) {
    for (int s = 0; s < state_count; ++s) {
      const Cell& from = (*before)[s];
      if (from.bits == UNREACHABLE) continue;
      if (const auto step = extend(s, c))
        keep_cheaper(row[step->state], {from.bits + step->bits, from.segments, s, false});
    }
  }
  const int closed = before ? cheapest(*before) : -1;
  const Cell start = before ? (*before)[closed] : Cell{0, 0, -1, false};
  for (const int s : {n1, a1, b}) {
    if (const auto step = open(s, c, range))
      keep_cheaper(row[s], {start.bits + step->bits, start.segments + 1, closed, true});
  }
  return row;
}

}  // namespace

int char_count_bits(QrMode mode, VersionRange range) {
  const int band = range.first <= 9 ? 0 : range.first <= 26 ? 1 : 2;
  constexpr int WIDTHS[3][3] = {{10, 12, 14}, {9, 11, 13}, {8, 16, 16}};
  return WIDTHS[static_cast<int>(mode)][band];
}

SegmentPlan plan_segments(std::string_view text, VersionRange range) {
  const std::u32string chars = common::decode_utf8(text);
  if (chars.empty()) return {};
  std::vector<Row> rows;
  rows.reserve(chars.size());
  for (size_t i = 0; i < chars.size(); ++i)
    rows.push_back(next_row(i == 0 ? nullptr : &rows.back(), chars[i], range));

  SegmentPlan plan;
  int state = cheapest(rows.back());
  plan.bits = rows.back()[state].bits;
  size_t end = chars.size();
  for (size_t i = chars.size(); i-- > 0;) {
    const Cell& cell = rows[i][state];
    if (cell.opens) {
      plan.runs.push_back(
          {mode_of(state), common::encode_utf8(std::u32string_view(chars).substr(i, end - i))});
      end = i;
    }
    state = cell.previous;
  }
  std::reverse(plan.runs.begin(), plan.runs.end());
  return plan;
}

}  // namespace kelvora::screens
