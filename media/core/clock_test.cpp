// The preview's clock: the sound device's position while it moves, the
// system's time where the device stops or has nothing to play.
#include "media/core/clock.h"

#include <gtest/gtest.h>

namespace media {
namespace {

TEST(PlaybackClock, FollowsTheDeviceWhileItPlays) {
  PlaybackClock c;
  c.Reset(10.0, 100.0);
  EXPECT_DOUBLE_EQ(c.Now(100.0, 0.0, 2.0), 10.0);
  EXPECT_DOUBLE_EQ(c.Now(100.1, 0.1, 2.0), 10.1);
  // A device running a little slow is followed, not the system's time.
  EXPECT_DOUBLE_EQ(c.Now(100.3, 0.25, 2.0), 10.25);
  EXPECT_DOUBLE_EQ(c.Now(101.0, 0.95, 2.0), 10.95);
}

// A driver whose position stops (or that fails to give one) would hold the
// picture for ever: the system's time takes over from the last value.
TEST(PlaybackClock, RunsOnTheSystemsTimeWhenTheDeviceStalls) {
  struct Case {
    const char* what;
    double stuckAt;  // what the device keeps saying
  } cases[] = {{"position stops", 0.5}, {"position unknown", -1.0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    PlaybackClock c;
    c.Reset(0.0, 0.0);
    EXPECT_DOUBLE_EQ(c.Now(0.5, 0.5, 60.0), 0.5);
    double t = 0.5, last = 0.5;
    for (int i = 0; i < 100; ++i) {  // 10 s in steps of 0.1 s
      t += 0.1;
      double now = c.Now(t, k.stuckAt, 60.0);
      EXPECT_GE(now, last);
      last = now;
    }
    // At most the stall's allowance behind the system's time.
    EXPECT_NEAR(last, 10.5, PlaybackClock::kStallSeconds + 0.01);
  }
}

TEST(PlaybackClock, NeverGoesBackAndTheDeviceTakesOverOnceAhead) {
  PlaybackClock c;
  c.Reset(0.0, 0.0);
  c.Now(0.0, 0.0, 60.0);
  double t = 0;
  for (int i = 0; i < 20; ++i) c.Now(t += 0.1, 0.0, 60.0);  // stalled for 2 s
  double stalled = c.Now(t, 0.0, 60.0);
  EXPECT_GT(stalled, 1.5);
  // The device moves again from where it stopped: the clock waits for it...
  EXPECT_DOUBLE_EQ(c.Now(t += 0.1, 0.1, 60.0), stalled);
  // ...and follows it once it is ahead.
  EXPECT_DOUBLE_EQ(c.Now(t += 0.1, stalled + 0.2, 60.0), stalled + 0.2);
}

TEST(PlaybackClock, SystemTimeWhenTheSoundHasPlayedOutAndAfterASeek) {
  PlaybackClock c;
  c.Reset(0.0, 0.0);
  EXPECT_DOUBLE_EQ(c.Now(1.0, 1.0, 1.0), 1.0);  // all of it played: no jump
  EXPECT_DOUBLE_EQ(c.Now(1.5, 1.0, 1.0), 1.5);
  c.Reset(30.0, 2.0);  // a seek
  EXPECT_DOUBLE_EQ(c.Now(2.0, 0.0, 0.0), 30.0);
  EXPECT_DOUBLE_EQ(c.Now(2.5, 0.0, 0.0), 30.5);
  c.Reset(5.0, 3.0);  // back: the clock follows the seek
  EXPECT_DOUBLE_EQ(c.Now(3.1, 0.1, 4.0), 5.1);
}

}  // namespace
}  // namespace media
