// What the recordings page's job is doing, one value for the whole process:
// the job's worker writes it, the window thread and the main window read it
// (the main window refuses EXIT and page switches while it is not idle).
#pragma once

#include <atomic>
#include <cstdint>

enum WorkState : int32_t {
  WS_IDLE = 0,
  WS_PLAYING = 1,
  WS_STOPPED = 2,
  WS_SAVING = 3,
  WS_NEXT = 5,
  WS_PREPARING = 6,
};

inline std::atomic<int32_t> g_nWorkState{WS_IDLE};
