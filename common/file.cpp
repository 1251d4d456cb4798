/*
 * Opens in binary mode, so bytes are written without newline translation; a failed open returns
 * null.
 */
#include "common/file.h"

#ifdef _WIN32
#include <share.h>
#endif

namespace vt {

std::FILE* OpenForWriteExclusive(const char* path) {
#ifdef _WIN32
  return _fsopen(path, "wb", _SH_DENYRW);
#else
  return std::fopen(path, "wb");
#endif
}

}  // namespace vt
