// The stand-in child programs' own command line.
#pragma once

#include <windows.h>

#include <string>

namespace cmdline {

// Everything after the program name on this program's command line, with
// its leading blank: what a relay passes on unchanged.
inline std::wstring ArgumentsAfterProgram() {
  std::wstring cmd = ::GetCommandLineW();
  size_t at = 0;
  if (!cmd.empty() && cmd[0] == L'"') {
    at = cmd.find(L'"', 1);
    at = at == std::wstring::npos ? cmd.size() : at + 1;
  } else {
    at = cmd.find(L' ');
    if (at == std::wstring::npos) at = cmd.size();
  }
  return cmd.substr(at);
}

}  // namespace cmdline
