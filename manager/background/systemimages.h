// The shell's system image list of small icons, built on a thread of its own.
// The shell builds that list the first time a process asks for it, and under
// Wine this is the longest single step of the Manager's start-up (about
// 0.1 s); the program starts the build as it starts, and the folder tree
// attaches the list when it is there instead of waiting for it.
#pragma once

#include <windows.h>
#include <commctrl.h>

namespace systemimages {

// Starts building the list on a worker thread; later calls do nothing. When
// no thread can be started the list is built on the caller's thread.
void Preload();

// The list when it is built. Otherwise null, and `msg` is posted to `notify`
// once it is (the newest window asking is the one told). Starts the build if
// nobody did.
HIMAGELIST Get(HWND notify, UINT msg);

}  // namespace systemimages
