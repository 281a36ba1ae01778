#pragma once
// The split of a text into QR Code mode segments that takes the fewest bits.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora::screens {

enum class QrMode { numeric, alphanumeric, byte };

// Versions that share the widths of the character-count fields.
struct VersionRange {
  int first;
  int last;
};
inline constexpr VersionRange QR_VERSION_RANGES[] = {{1, 9}, {10, 26}, {27, 40}};

struct QrRun {
  QrMode mode;
  std::string text;  // the run's characters as UTF-8
};

struct SegmentPlan {
  std::vector<QrRun> runs;  // in text order; neighbours never share a mode
  int64_t bits = 0;         // mode indicators, count fields and data, for a version of the range
};

// Width of the character-count field of `mode` for the versions of `range`.
int char_count_bits(QrMode mode, VersionRange range);

// The fewest-bits split of `text` (read as UTF-8; an invalid sequence counts
// as U+FFFD) into numeric, alphanumeric and byte segments, for a version of
// `range`. Among splits of equal size the one with fewer segments wins.
SegmentPlan plan_segments(std::string_view text, VersionRange range);

}  // namespace kelvora::screens
