// Timestamps of damaged and joined files kept going.
#include "media/core/timeline.h"

#include <gtest/gtest.h>

#include <vector>

namespace media {
namespace {

constexpr int64_t kSecond = 1000000;

std::vector<int64_t> PlaceAll(Timeline* t, const std::vector<int64_t>& stamps) {
  std::vector<int64_t> placed;
  for (int64_t us : stamps) placed.push_back(t->Place(us));
  return placed;
}

TEST(Timeline, KeepsTimesThatGoOnAndInterleave) {
  Timeline t(5 * kSecond);
  // Two streams interleaved a little out of order, starting late: unchanged.
  std::vector<int64_t> stamps = {1400000, 1380000, 1440000, 1420000, 1480000, 5400000, 9000000};
  EXPECT_EQ(PlaceAll(&t, stamps), stamps);
  EXPECT_EQ(t.Jumps(), 0);
}

TEST(Timeline, OneDamagedStampFarAheadOrBehindStaysInPlace) {
  for (int64_t damaged : {int64_t(3600) * kSecond, int64_t(-3600) * kSecond, int64_t(0)}) {
    Timeline t(5 * kSecond);
    std::vector<int64_t> placed =
        PlaceAll(&t, {20 * kSecond, 20040000, damaged, 20080000, 20120000});
    EXPECT_EQ(placed[2], 20040000) << damaged;
    // The stamps after it are where they were.
    EXPECT_EQ(placed[3], 20080000);
    EXPECT_EQ(placed[4], 20120000);
    EXPECT_EQ(t.Jumps(), 2);
  }
}

TEST(Timeline, AJoinedRecordingFollowsOnFromWhereTheFirstEnded) {
  Timeline t(5 * kSecond);
  // Ten seconds, then a recording whose clock starts again at 1.4 s.
  PlaceAll(&t, {0, 4 * kSecond, 8 * kSecond, 10 * kSecond});
  std::vector<int64_t> placed = PlaceAll(&t, {1400000, 1440000, 2400000});
  EXPECT_EQ(placed, (std::vector<int64_t>{10 * kSecond, 10040000, 11 * kSecond}));
  EXPECT_EQ(t.Jumps(), 1);
}

TEST(Timeline, AFrameFarAheadOfEveryPacketIsDamaged) {
  Timeline t(5 * kSecond);
  EXPECT_FALSE(t.TooFarAhead(3600 * kSecond));  // nothing read yet
  t.Place(10 * kSecond);
  EXPECT_FALSE(t.TooFarAhead(12 * kSecond));
  EXPECT_TRUE(t.TooFarAhead(3600 * kSecond));
}

}  // namespace
}  // namespace media
