/*
 * Turns argument strings into numbers and handles, formats handles and rectangles for printing,
 * and reads window texts under a time limit; failures go to stderr, so stdout carries results
 * alone.
 */
#include "tests/support/windriver/driver.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace windriver {

DWORD g_timeout = 10000;

void Fail(const char* fmt, const std::string& what) {
  std::fprintf(stderr, "windriver: ");
  std::fprintf(stderr, fmt, what.c_str());
  std::fprintf(stderr, "\n");
}
void Fail(const std::string& message) { std::fprintf(stderr, "windriver: %s\n", message.c_str()); }

bool ParseInt(const std::string& s, long* value) {
  if (s.empty()) return false;
  char* end = nullptr;
  // Base 0 takes 31, 0x1F (31) and 037 (31). Trailing characters, as in "12px", refuse the whole
  // string and leave *value untouched.
  long v = std::strtol(s.c_str(), &end, 0);
  if (*end) return false;
  *value = v;
  return true;
}

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

HWND ParseHandle(const std::string& s) {
  // Null tells callers that the argument is no handle, so they read it another way.
  if (!StartsWith(s, "0x")) return nullptr;
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(s.c_str(), nullptr, 16)));
}

std::string Hex(HWND wnd) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(wnd)));
  return buf;
}

// Window text that does not hang on a busy window.
std::string Text(HWND wnd) {
  char buf[1024];
  DWORD_PTR n = 0;
  if (!SendMessageTimeoutA(wnd, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf),
                           SMTO_ABORTIFHUNG, 2000, &n))
    return std::string();
  // n is the length the window reports, without the terminator.
  return std::string(buf, n);
}

void PrintRect(const RECT& r) {
  std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
}

}  // namespace windriver
