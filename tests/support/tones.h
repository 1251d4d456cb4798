// What a recording of the sound card holds, told apart by ear-like analysis:
// how strong one frequency is in a stretch of it (Goertzel), and which tone of
// a ladder (a run of tones, one per fixed step) is heard when. The signals the
// tests play are such ladders: their order, their steps' times and their level
// survive resampling and mixing, so a recording says whether the right sound
// came out, from its start, at the right speed and level, and when it stopped.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tones {

// The amplitude a sine of `frequency` has in x[begin, end) (Goertzel over a
// Hann window, scaled so that a full-scale sine gives 1).
inline double Amplitude(const std::vector<float>& x, size_t begin, size_t end, double rate,
                        double frequency) {
  end = std::min(end, x.size());
  if (begin >= end) return 0;
  const double kPi = 3.14159265358979323846;
  size_t n = end - begin;
  double coefficient = 2 * std::cos(2 * kPi * frequency / rate);
  double s1 = 0, s2 = 0, windowSum = 0;
  for (size_t i = 0; i < n; ++i) {
    double w = 0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(n));
    windowSum += w;
    double s0 = x[begin + i] * w + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
  return windowSum > 0 ? 2 * std::sqrt(std::max(0.0, power)) / windowSum : 0;
}

// Root mean square of x[begin, end).
inline double Rms(const std::vector<float>& x, size_t begin, size_t end) {
  end = std::min(end, x.size());
  if (begin >= end) return 0;
  double sum = 0;
  for (size_t i = begin; i < end; ++i) sum += double(x[i]) * x[i];
  return std::sqrt(sum / double(end - begin));
}

inline double Decibels(double ratio) { return 20 * std::log10(std::max(ratio, 1e-9)); }

// One stretch of a recording in which one tone of the ladder is heard.
struct Step {
  int tone = -1;     // index into the ladder's frequencies
  double start = 0;  // seconds from the recording's start
  double end = 0;
  double amplitude = 0;  // the tone's median amplitude over the stretch
  int dropouts = 0;      // silences within it (a busy machine's sound output)
  double silent = 0;     // how long those silences took, in seconds
};

// How long `s` sounded: its length less the silences within it. A loaded
// machine's output stalls within steps and between them; what a listener
// takes for the speed is how long each step sounds.
inline double Sounding(const Step& s) { return s.end - s.start - s.silent; }

// The mean of Sounding over steps [from, to); 0 when there are none.
inline double MeanSounding(const std::vector<Step>& steps, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += Sounding(steps[i]);
  return to > from ? sum / double(to - from) : 0;
}

// The length of the windows HeardSteps listens through. A step is stamped at
// the first window that hears its tone clearly, which may begin up to a
// window before the sound really changed.
constexpr double kStepWindow = 0.04;

// The ladder's tones as heard in `x`: windows of 40 ms every 10 ms, each
// given to the tone clearly the strongest in it (over `floor` and at least
// four times any other); runs of one tone of 60 ms or more are steps. A gap of
// less than a second inside a run of one tone (an output that missed its
// turns on a loaded machine; the next step has another tone) joins its two
// sides, counted as a dropout. A gap is seen 10 ms shorter than it was (the
// windows on its edges still hear the tone), and counted so.
inline std::vector<Step> HeardSteps(const std::vector<float>& x, double rate,
                                    const std::vector<double>& frequencies, double floor = 0.01) {
  struct Run {
    int tone;
    double start, end;
    std::vector<double> amplitudes;
    int dropouts;
    double silent;
  };
  const size_t window = size_t(rate * kStepWindow), hop = size_t(rate * 0.01);
  std::vector<Run> runs;
  for (size_t at = 0; at + window <= x.size(); at += hop) {
    int best = -1;
    double strongest = 0, second = 0;
    for (size_t f = 0; f < frequencies.size(); ++f) {
      double a = Amplitude(x, at, at + window, rate, frequencies[f]);
      if (a > strongest) {
        second = strongest;
        strongest = a;
        best = int(f);
      } else if (a > second) {
        second = a;
      }
    }
    int tone = strongest > floor && strongest > 4 * second ? best : -1;
    double t = double(at) / rate;
    if (tone < 0) continue;
    if (!runs.empty() && runs.back().tone == tone && t - runs.back().end < 1.0) {
      if (t - runs.back().end > 0.015) {
        ++runs.back().dropouts;
        runs.back().silent += t - runs.back().end + 0.01;
      }
      runs.back().end = t + 0.01;
      runs.back().amplitudes.push_back(strongest);
    } else {
      runs.push_back(Run{tone, t, t + 0.01, {strongest}, 0, 0});
    }
  }
  std::vector<Step> steps;
  for (Run& r : runs) {
    if (r.end - r.start < 0.06) continue;
    std::nth_element(r.amplitudes.begin(), r.amplitudes.begin() + r.amplitudes.size() / 2,
                     r.amplitudes.end());
    steps.push_back(
        Step{r.tone, r.start, r.end, r.amplitudes[r.amplitudes.size() / 2], r.dropouts, r.silent});
  }
  return steps;
}

// When the sound last rose over `floor` (RMS over 20 ms windows), in seconds;
// -1 when it never did.
inline double LastSound(const std::vector<float>& x, double rate, double floor = 0.01) {
  const size_t window = size_t(rate * 0.02);
  double last = -1;
  for (size_t at = 0; at + window <= x.size(); at += window)
    if (Rms(x, at, at + window) > floor) last = double(at + window) / rate;
  return last;
}

// The steps as text, for a failure message: "tone@start-end amplitude; ..."
// (with "+N dropouts (M ms)" where there were some).
inline std::string Describe(const std::vector<Step>& steps) {
  std::string text;
  char buf[128];
  for (const Step& s : steps) {
    std::string dropouts = " +" + std::to_string(s.dropouts) + " dropouts (" +
                           std::to_string(int(s.silent * 1000 + 0.5)) + " ms)";
    std::snprintf(buf, sizeof buf, "%d@%.2f-%.2f %.3f%s; ", s.tone, s.start, s.end, s.amplitude,
                  s.dropouts > 0 ? dropouts.c_str() : "");
    text += buf;
  }
  return text.empty() ? "(nothing heard)" : text;
}

}  // namespace tones
