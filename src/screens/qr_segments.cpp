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
enum State { N1, N2, N0, A1, A0, B, STATE_COUNT };

constexpr QrMode modeOf(int s) {
  return s <= N0 ? QrMode::numeric : s <= A0 ? QrMode::alphanumeric : QrMode::byte;
}

bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool isAlphanumeric(char32_t c) {
  return c < 0x80 && ALPHANUMERIC_CHARSET.find(static_cast<char>(c)) != std::string_view::npos;
}

int utf8Length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

struct Step {
  int state;  // the state after the character
  int bits;   // the bits it adds
};

// Adding character `c` to an open segment in state `s`; none when the mode
// cannot hold it.
std::optional<Step> extend(int s, char32_t c) {
  switch (s) {
    case N1:
      return isDigit(c) ? std::optional<Step>({N2, 3}) : std::nullopt;
    case N2:
      return isDigit(c) ? std::optional<Step>({N0, 3}) : std::nullopt;
    case N0:
      return isDigit(c) ? std::optional<Step>({N1, 4}) : std::nullopt;
    case A1:
      return isAlphanumeric(c) ? std::optional<Step>({A0, 5}) : std::nullopt;
    case A0:
      return isAlphanumeric(c) ? std::optional<Step>({A1, 6}) : std::nullopt;
    default:
      return Step{B, 8 * utf8Length(c)};
  }
}

// Opening a segment of the mode of state `s` (N1, A1 or B) with `c`.
std::optional<Step> open(int s, char32_t c, VersionRange range) {
  const int header = MODE_INDICATOR_BITS + charCountBits(modeOf(s), range);
  if (s == N1) return isDigit(c) ? std::optional<Step>({N1, header + 4}) : std::nullopt;
  if (s == A1) return isAlphanumeric(c) ? std::optional<Step>({A1, header + 6}) : std::nullopt;
  return Step{B, header + 8 * utf8Length(c)};
}

constexpr int64_t UNREACHABLE = std::numeric_limits<int64_t>::max();

struct Cell {
  int64_t bits = UNREACHABLE;
  int64_t segments = 0;  // second measure: of two equal splits the one with fewer segments wins
  int previous = -1;     // state at the character before; -1 at the text's start
  bool opens = false;    // a new segment starts at this character

  bool cheaperThan(const Cell& other) const {
    return bits != other.bits ? bits < other.bits : segments < other.segments;
  }
};

using Row = std::array<Cell, STATE_COUNT>;

int cheapest(const Row& row) {
  int best = 0;
  for (int s = 1; s < STATE_COUNT; ++s)
    if (row[s].cheaperThan(row[best])) best = s;
  return best;
}

void keepCheaper(Cell& slot, const Cell& candidate) {
  if (candidate.cheaperThan(slot)) slot = candidate;
}

Row nextRow(const Row* before, char32_t c, VersionRange range) {
  Row row;
  if (before) {
    for (int s = 0; s < STATE_COUNT; ++s) {
      const Cell& from = (*before)[s];
      if (from.bits == UNREACHABLE) continue;
      if (const auto step = extend(s, c))
        keepCheaper(row[step->state], {from.bits + step->bits, from.segments, s, false});
    }
  }
  const int closed = before ? cheapest(*before) : -1;
  const Cell start = before ? (*before)[closed] : Cell{0, 0, -1, false};
  for (const int s : {N1, A1, B}) {
    if (const auto step = open(s, c, range))
      keepCheaper(row[s], {start.bits + step->bits, start.segments + 1, closed, true});
  }
  return row;
}

}  // namespace

int charCountBits(QrMode mode, VersionRange range) {
  const int band = range.first <= 9 ? 0 : range.first <= 26 ? 1 : 2;
  constexpr int WIDTHS[3][3] = {{10, 12, 14}, {9, 11, 13}, {8, 16, 16}};
  return WIDTHS[static_cast<int>(mode)][band];
}

SegmentPlan planSegments(std::string_view text, VersionRange range) {
  const std::u32string chars = common::decode_utf8(text);
  if (chars.empty()) return {};
  std::vector<Row> rows;
  rows.reserve(chars.size());
  for (size_t i = 0; i < chars.size(); ++i)
    rows.push_back(nextRow(i == 0 ? nullptr : &rows.back(), chars[i], range));

  SegmentPlan plan;
  int state = cheapest(rows.back());
  plan.bits = rows.back()[state].bits;
  size_t end = chars.size();
  for (size_t i = chars.size(); i-- > 0;) {
    const Cell& cell = rows[i][state];
    if (cell.opens) {
      plan.runs.push_back(
          {modeOf(state), common::encode_utf8(std::u32string_view(chars).substr(i, end - i))});
      end = i;
    }
    state = cell.previous;
  }
  std::reverse(plan.runs.begin(), plan.runs.end());
  return plan;
}

}  // namespace kelvora::screens
