/*
 * Asks for the module path with a buffer that doubles until the path fits, then cuts it after the
 * last backslash. A failed call gives an empty string too.
 */
#include "encoder/app/appfolder.h"

#include <windows.h>

#include <vector>

std::wstring GetAppFolder() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return std::wstring();
    // A truncated path returns n equal to the buffer size, so only a smaller n means a whole path.
    if (n < path.size()) {
      std::wstring full(path.data(), n);
      size_t slash = full.rfind(L'\\');
      return slash == std::wstring::npos ? std::wstring() : full.substr(0, slash + 1);
    }
    // The sizes run 260, 520 and so on up to 33280, which is the last one tried.
    if (path.size() >= 32768) return std::wstring();
    path.resize(path.size() * 2);
  }
}
