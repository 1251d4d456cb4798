// The recordings page's work state, one for the program: the page's jobs
// write it, the main window reads it to refuse EXIT and page switches.
#pragma once

#include <atomic>
#include <cstdint>

enum { WS_IDLE = 0, WS_PLAYING = 1, WS_STOPPED = 2, WS_SAVING = 3, WS_NEXT = 5, WS_PREPARING = 6 };

inline std::atomic<int32_t> g_nWorkState;
