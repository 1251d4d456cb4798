/*
 * Formats into a stack buffer first and allocates a larger string only when the result does not
 * fit.
 */
#include "common/format.h"

#include <cstdio>

namespace vt {

std::string FormatV(const char* fmt, va_list args) {
  char small[512];
  va_list copy;
  // The first pass uses up its list, so it gets a copy and args stays fresh for the second pass.
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return std::string();
  // n leaves out the terminator: 511 characters fit here, 512 need the second pass.
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(&big[0], big.size(), fmt, args);
  big.resize(static_cast<size_t>(n));
  return big;
}

std::string Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string s = FormatV(fmt, args);
  va_end(args);
  return s;
}

}  // namespace vt
