// Diagnostic trace lines from the portable core. The core cannot reach the
// debugger output itself; a program installs a sink (the Windows programs
// pass fw::Trace's output function), tests install one that records lines.
// Without a sink the lines are dropped: nothing depends on them.
#pragma once

namespace vt {

using TraceSink = void (*)(const char* line);

void SetTraceSink(TraceSink sink);
void CoreTrace(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

}  // namespace vt
