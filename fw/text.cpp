/*
 * Builds strings in the program's text type: printf-style formatting, messages for system error
 * codes, and conversion between ANSI and UTF-16. Formatting and both conversions work in two
 * passes, one to measure and one to write into a buffer of that size.
 */
#include "fw/text.h"

#include <cstdarg>
#include <vector>

namespace fw {

tstring FormatV(const TCHAR* fmt, va_list args) {
  // Measuring uses up an argument list, so it works on a copy and leaves args for the second pass.
  va_list copy;
  va_copy(copy, args);
  int n = _vsctprintf(fmt, copy);
  va_end(copy);
  // A formatting error (negative) and an empty result (0) both give an empty string.
  if (n <= 0) return tstring();
  // One more element for the terminator: for "abc" n is 3 and the buffer holds 4.
  std::vector<TCHAR> buf(static_cast<size_t>(n) + 1);
  _vsntprintf(buf.data(), buf.size(), fmt, args);
  return tstring(buf.data(), static_cast<size_t>(n));
}

tstring Format(const TCHAR* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  tstring s = FormatV(fmt, args);
  va_end(args);
  return s;
}

tstring FileErrorText(const tstring& path, DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
      return path + _T(" was not found.");
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return path + _T(" contains an invalid path.");
    case ERROR_ACCESS_DENIED:
      return _T("Access to ") + path + _T(" was denied.");
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return _T("A sharing violation occurred while accessing ") + path + _T(".");
    case ERROR_TOO_MANY_OPEN_FILES:
      return _T("There are too many open files.");
    case ERROR_HANDLE_EOF:
      return _T("An attempt was made to access ") + path + _T(" past its end.");
    case ERROR_DISK_FULL:
      return _T("The disk is full while accessing ") + path + _T(".");
    default:
      return _T("An unknown error occurred while accessing ") + path + _T(".");
  }
}

tstring ErrorText(DWORD code) {
  TCHAR* buf = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in buf, which is why
  // the address of the pointer is passed. IGNORE_INSERTS leaves marks such as %1 alone, as there
  // are no arguments for them.
  DWORD n = ::FormatMessage(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<TCHAR*>(&buf), 0, nullptr);
  tstring s;
  if (n && buf) {
    s.assign(buf, n);
    while (!s.empty() && (s.back() == _T('\n') || s.back() == _T('\r') || s.back() == _T(' ')))
      s.pop_back();
  }
  if (buf) ::LocalFree(buf);
  // Also reached when trimming left nothing. Code 4660 without a system text gives "error 0x1234".
  if (s.empty()) s = Format(_T("error 0x%lx"), static_cast<unsigned long>(code));
  return s;
}

std::wstring AnsiToWide(const std::string& s) {
  if (s.empty()) return std::wstring();
  // The explicit length keeps embedded nulls and adds no terminator to n.
  int n = ::MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
  return w;
}

std::string WideToAnsi(const std::wstring& w) {
  if (w.empty()) return std::string();
  // Characters that the code page lacks are replaced without notice, so a round trip can lose
  // text.
  int n = ::WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr,
                        nullptr);
  return s;
}

}  // namespace fw
