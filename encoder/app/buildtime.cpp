// Recompiled at every build of the program (see CMakeLists.txt), so these are
// the build's date and time; ZephraEncoder.exe's compiler takes the commit's
// (with-commit-time.sh), so that the same commit builds the same program.
#include "encoder/app/buildtime.h"

const char* BuildDate() { return __DATE__; }
const char* BuildTime() { return __TIME__; }
