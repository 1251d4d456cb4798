#include "tests/support/tones.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const double kRate = 48000;
const std::vector<double> kLadder = {500, 700, 900, 1100};

// `lead` seconds of silence, then each tone of the ladder for `step` seconds
// at `amplitude`, then silence again, with a little noise throughout.
std::vector<float> Ladder(double lead, double step, double amplitude, double tail) {
  const double kPi = 3.14159265358979323846;
  std::vector<float> x;
  std::srand(7);
  auto noise = [] { return 0.002f * (float(std::rand()) / RAND_MAX - 0.5f); };
  for (int i = 0; i < int(lead * kRate); ++i) x.push_back(noise());
  double phase = 0;
  for (double f : kLadder) {
    for (int i = 0; i < int(step * kRate); ++i) {
      phase += 2 * kPi * f / kRate;
      x.push_back(float(amplitude * std::sin(phase)) + noise());
    }
  }
  for (int i = 0; i < int(tail * kRate); ++i) x.push_back(noise());
  return x;
}

TEST(Tones, AmplitudeOfASineIsItsPeak) {
  std::vector<float> x = Ladder(0, 0.5, 0.3, 0);
  EXPECT_NEAR(tones::Amplitude(x, 0, 4800, kRate, 500), 0.3, 0.01);
  EXPECT_LT(tones::Amplitude(x, 0, 4800, kRate, 900), 0.01);
}

TEST(Tones, LadderStepsInOrderAtTheirTimesAndLevel) {
  std::vector<float> x = Ladder(0.7, 0.5, 0.25, 0.8);
  std::vector<tones::Step> steps = tones::HeardSteps(x, kRate, kLadder);
  ASSERT_EQ(steps.size(), kLadder.size()) << tones::Describe(steps);
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].tone, int(i));
    // A window is the tone's once the tone fills most of it: within 40 ms.
    EXPECT_NEAR(steps[i].start, 0.7 + 0.5 * double(i), 0.04) << i;
    EXPECT_NEAR(steps[i].amplitude, 0.25, 0.02) << i;
  }
  EXPECT_NEAR(tones::LastSound(x, kRate), 0.7 + 2.0, 0.03);
}

TEST(Tones, AShortDropoutDoesNotSplitAStep) {
  std::vector<float> x = Ladder(0.5, 1.0, 0.25, 0.5);
  // 30 ms of nothing in the middle of the second step.
  size_t from = size_t((0.5 + 1.5) * kRate);
  std::fill(x.begin() + from, x.begin() + from + size_t(0.03 * kRate), 0.0f);
  std::vector<tones::Step> steps = tones::HeardSteps(x, kRate, kLadder);
  ASSERT_EQ(steps.size(), kLadder.size()) << tones::Describe(steps);
  EXPECT_EQ(steps[1].dropouts, 1) << tones::Describe(steps);
  EXPECT_EQ(steps[0].dropouts + steps[2].dropouts + steps[3].dropouts, 0) << tones::Describe(steps);
  EXPECT_NEAR(steps[2].start - steps[1].start, 1.0, 0.02);
}

TEST(Tones, AStallDelaysWhatFollowsButNotHowLongAStepSounds) {
  std::vector<float> x = Ladder(0.5, 1.0, 0.25, 0.5);
  // The output stalls for 250 ms in the second step and goes on where it was.
  size_t at = size_t((0.5 + 1.4) * kRate);
  x.insert(x.begin() + at, size_t(0.25 * kRate), 0.0f);
  std::vector<tones::Step> steps = tones::HeardSteps(x, kRate, kLadder);
  ASSERT_EQ(steps.size(), kLadder.size()) << tones::Describe(steps);
  EXPECT_EQ(steps[1].dropouts, 1) << tones::Describe(steps);
  EXPECT_NEAR(steps[1].silent, 0.25, 0.03) << tones::Describe(steps);
  EXPECT_NEAR(steps[2].start - steps[1].start, 1.25, 0.03);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(tones::Sounding(steps[i]), 1.0, 0.03) << i;
}

TEST(Tones, SilenceAndNoiseHoldNoSteps) {
  std::vector<float> x = Ladder(1.0, 0, 0, 0);
  EXPECT_TRUE(tones::HeardSteps(x, kRate, kLadder).empty());
  EXPECT_LT(tones::LastSound(x, kRate), 0);
}

}  // namespace
