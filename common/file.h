// Files the programs write.
#pragma once

#include <cstdio>

namespace vt {

// Opens a file for writing, replacing one of that name, not shared with
// other openers while it is open (on Windows).
std::FILE* OpenForWriteExclusive(const char* path);

}  // namespace vt
