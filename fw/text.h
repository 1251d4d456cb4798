// Text type of the program being built: char in the ANSI programs, wchar_t in
// the UTF-16 one (UNICODE defined). See README.md.
#pragma once

#include <tchar.h>
#include <windows.h>

#include <string>

namespace fw {

using tstring = std::basic_string<TCHAR>;

// printf-style formatting into a string of the program's text type, by the
// system C library's _vsnprintf: in the ANSI programs the compiler checks the
// arguments against that library's format rules.
#if !defined(UNICODE) && defined(__GNUC__)
#define FW_FORMAT_CHECK(fmt, args) __attribute__((format(ms_printf, fmt, args)))
#else
#define FW_FORMAT_CHECK(fmt, args)
#endif
tstring Format(const TCHAR* fmt, ...) FW_FORMAT_CHECK(1, 2);
tstring FormatV(const TCHAR* fmt, va_list args) FW_FORMAT_CHECK(1, 0);

// The system's message for an error code (GetLastError), without the trailing
// line break; "error 0x..." when the system has no text for it.
tstring ErrorText(DWORD code);

// What went wrong with a file, in the words of a file dialog: "<path> was
// not found.", "Access to <path> was denied.", ... for GetLastError `code`.
tstring FileErrorText(const tstring& path, DWORD code);

// Conversions between the system's ANSI code page and UTF-16.
std::wstring AnsiToWide(const std::string& s);
std::string WideToAnsi(const std::wstring& s);

}  // namespace fw
