// Diagnostic trace lines to the debugger output (OutputDebugString). Nothing
// in the programs depends on them.
#pragma once

namespace fw {

void Trace(const char* fmt, ...);
void Trace(const wchar_t* fmt, ...);

}  // namespace fw

// A trace line that names the source file, line and function.
#define FW_TRACE_HERE() ::fw::Trace("%s(%d): %s\n", __FILE__, __LINE__, __func__)
