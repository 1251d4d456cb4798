// Keeps Wine's desktop open for a whole test run. Wine starts its desktop
// process for the first program that needs the desktop and ends it a moment
// after the last such program has gone. Started by a test program, that
// process would hold the program's output pipe (it inherits it), and CTest
// would wait for the pipe long after the program had passed. So the test
// harness (cmake/ctest-win.sh) starts this first, with its output going to a
// log, and ends it with the Wine server after the run.
#include <windows.h>

int main() {
  // The first call that needs the desktop starts the desktop process.
  if (!::GetDesktopWindow()) return 1;
  ::Sleep(INFINITE);
  return 0;
}
