// printf-style formatting into a std::string, for the portable code.
#pragma once

#include <cstdarg>
#include <string>

namespace vt {

std::string FormatV(const char* fmt, va_list args);
std::string Format(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

}  // namespace vt
