#include "session/timeline.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

namespace kelvora::session {

// NOLINTNEXTLINE(readability-identifier-naming): GoogleTest's own name
void PrintTo(const Segment& s, std::ostream* os) {
  *os << s.startTs << "-" << s.endTs << " " << state_text(s.state);
}

namespace {

using Timeline = std::vector<Segment>;
constexpr ActivityState W = ActivityState::work;
constexpr ActivityState D = ActivityState::distract;
constexpr ActivityState I = ActivityState::idle;
constexpr int64_t MAX = std::numeric_limits<int64_t>::max();
constexpr int64_t MIN = std::numeric_limits<int64_t>::min();

struct MergeCase {
  const char* what;
  Timeline before;
  ClassifiedPoint point;
  Timeline after;
};

TEST(MergeSample, Rules) {
  const MergeCase cases[] = {
      {"empty list opens", {}, {1000, W}, {{1000, 1000, W}}},
      {"same state extends", {{1000, 1000, W}}, {2000, W}, {{1000, 2000, W}}},
      {"change of state", {{1000, 2000, W}}, {3000, D}, {{1000, 2000, W}, {2000, 3000, D}}},
      {"change after a zero-length segment",
       {{1000, 1000, W}},
       {2000, D},
       {{1000, 1000, W}, {1000, 2000, D}}},
      {"gap of exactly maxGapMs, same state", {{1000, 2000, W}}, {7000, W}, {{1000, 7000, W}}},
      {"gap of exactly maxGapMs, other state",
       {{1000, 2000, W}},
       {7000, D},
       {{1000, 2000, W}, {2000, 7000, D}}},
      {"longer gap, same state", {{1000, 2000, W}}, {7001, W}, {{1000, 2000, W}, {7001, 7001, W}}},
      {"longer gap, other state", {{1000, 2000, W}}, {7001, I}, {{1000, 2000, W}, {7001, 7001, I}}},
      {"repeated time stamp", {{1000, 2000, W}}, {2000, D}, {{1000, 2000, W}}},
      {"older point", {{1000, 2000, W}}, {1500, W}, {{1000, 2000, W}}},
      {"far older point", {{1000, 2000, W}}, {-100000, D}, {{1000, 2000, W}}},
      {"only the last segment counts",
       {{0, 10, W}, {10, 20, D}},
       {30, W},
       {{0, 10, W}, {10, 20, D}, {20, 30, W}}},
      {"extremes: huge step forward", {{MIN, MIN, W}}, {MAX, W}, {{MIN, MIN, W}, {MAX, MAX, W}}},
      {"extremes: huge step back", {{MAX, MAX, W}}, {MIN, D}, {{MAX, MAX, W}}},
      {"extremes: negative times",
       {{-9000, -8000, W}},
       {-3000, D},
       {{-9000, -8000, W}, {-8000, -3000, D}}},
  };
  for (const MergeCase& c : cases) {
    const Timeline input = c.before;
    EXPECT_EQ(mergeSample(input, c.point), c.after) << c.what;
    EXPECT_EQ(input, c.before) << c.what << ": the input list changed";
  }
}

Timeline fold(const std::vector<ClassifiedPoint>& points) {
  Timeline timeline;
  for (const ClassifiedPoint& p : points) timeline = mergeSample(timeline, p);
  return timeline;
}

TEST(MergeSample, ClockSteppingBackDropsUntilTheOldEnd) {
  EXPECT_EQ(
      fold({{10000, W}, {11000, W}, {12000, D}, {9000, W}, {11500, D}, {12000, W}, {13000, W}}),
      (Timeline{{10000, 11000, W}, {11000, 12000, D}, {12000, 13000, W}}));
}

TEST(MergeSample, ClockSteppingForwardOpensASegment) {
  EXPECT_EQ(fold({{10000, W}, {11000, W}, {20000, W}, {21000, D}}),
            (Timeline{{10000, 11000, W}, {20000, 20000, W}, {20000, 21000, D}}));
}

// Folding any stream keeps the invariants of the list: every segment is
// ordered, neighbours either touch with different states or lie more than
// maxGapMs apart.
TEST(MergeSample, InvariantsHoldForAnyStream) {
  uint64_t seed = 0x9e3779b97f4a7c15u;
  auto next = [&seed] {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return seed >> 33;
  };
  const ActivityState states[] = {W, D, ActivityState::neutral, ActivityState::unknown, I};
  Timeline timeline;
  int64_t ts = 1'700'000'000'000;
  for (int i = 0; i < 2000; ++i) {
    const int64_t step = static_cast<int64_t>(next() % 8000) - 1500;  // back, repeat, on, gap
    ts += step;
    const Timeline before = timeline;
    timeline = mergeSample(before, {ts, states[next() % 3 == 0 ? next() % 5 : 0]});
    ASSERT_GE(timeline.size(), before.size());
    ASSERT_LE(timeline.size(), before.size() + 1);
    for (std::size_t k = 0; k + 1 < before.size(); ++k) ASSERT_EQ(timeline[k], before[k]);
  }
  ASSERT_FALSE(timeline.empty());
  for (std::size_t k = 0; k < timeline.size(); ++k) {
    ASSERT_LE(timeline[k].startTs, timeline[k].endTs) << k;
    if (k == 0) continue;
    const Segment& prev = timeline[k - 1];
    const Segment& cur = timeline[k];
    const bool touch = cur.startTs == prev.endTs && cur.state != prev.state;
    const bool gap = cur.startTs - prev.endTs > TIMELINE_SETTINGS.maxGapMs;
    ASSERT_TRUE(touch || gap) << k;
  }
}

}  // namespace
}  // namespace kelvora::session
