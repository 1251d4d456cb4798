// Running Debian's own programs from a Windows program under Wine: Unix
// paths of Windows files and a /bin/sh started with a script. Such a child
// gives no process handle to wait on and no pipe a Windows program can read,
// so the scripts write into files the caller watches.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace unixrun {

// False when not running under Wine.
bool Available();
// The Unix path of a Windows path; empty when it has none.
std::string UnixPath(const std::wstring& windowsPath);
// Windows paths among a Unix program's arguments are given as Unix paths.
bool LooksLikeWindowsPath(const std::wstring& a);

std::string Narrow(const std::wstring& w);  // UTF-8
std::wstring Widen(const std::string& s);
// Quoted by the Windows rules, which Wine follows when it splits a command
// line into a Unix program's arguments.
std::wstring Quote(const std::wstring& a);
// A text in single quotes for /bin/sh.
std::string ShellQuote(const std::string& s);

// Starts /bin/sh -c SCRIPT with $0, $1, ... = args. False when it cannot start.
bool StartShell(const std::string& script, const std::vector<std::wstring>& args);

// Runs /bin/sh -c SCRIPT ($0, $1, ... = args) and waits for it: its standard
// output in `output`. False when it could not start or ran past the time.
bool RunShell(const std::string& script, const std::vector<std::wstring>& args, std::string* output,
              DWORD timeoutMs = 60000);

// A temporary file name (the file exists, empty).
std::wstring TempFile(const wchar_t* prefix);

}  // namespace unixrun
