// Where a conversion's processor time goes, stage by stage, for the
// benchmark. On only when the environment has VT_MENCODER_STAGES: each
// measurement asks the system for the thread's times (some microseconds).
// Work the libraries do on threads of their own (a decoder's frame threads,
// an encoder's slice threads) counts for the stage whose codec started them.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fw/handles.h"

namespace media {

enum class Stage { Read, Decode, Sound, Scale, Subtitles, Encode, Write, Count };

class StageTimes {
 public:
  StageTimes();
  bool On() const { return m_on; }

  // The process's threads now.
  std::set<DWORD> Threads() const;
  // The threads started since `before` (a codec's, opened in between) work for `stage`.
  void Adopt(Stage stage, const std::set<DWORD>& before);
  // The clock starts: wall time and the process's processor time from here.
  void Start();
  void Add(Stage stage, int64_t cpu100ns) { m_cpu[int(stage)] += cpu100ns; }
  // One line: each stage's processor seconds, the rest, and how many cores
  // were busy on average since Start. Before the adopted threads end.
  std::string Text() const;

 private:
  bool m_on = false;
  std::atomic<int64_t> m_cpu[int(Stage::Count)] = {};
  std::vector<std::pair<Stage, fw::UniqueHandle>> m_workers;
  int64_t m_startWall = 0, m_startCpu = 0;
};

// The calling thread's processor time, 100 ns units.
int64_t ThreadCpu(HANDLE thread);

// Adds the calling thread's processor time between its construction and
// destruction to a stage.
class StageTimer {
 public:
  StageTimer(StageTimes& times, Stage stage)
      : m_times(times), m_stage(stage), m_start(times.On() ? ThreadCpu(GetCurrentThread()) : 0) {}
  ~StageTimer() {
    if (m_times.On()) m_times.Add(m_stage, ThreadCpu(GetCurrentThread()) - m_start);
  }
  StageTimer(const StageTimer&) = delete;
  StageTimer& operator=(const StageTimer&) = delete;

 private:
  StageTimes& m_times;
  Stage m_stage;
  int64_t m_start;
};

}  // namespace media
