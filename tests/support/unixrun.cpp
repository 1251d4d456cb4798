/*
 * Runs Unix shell scripts from a Windows program under Wine and brings their output back through
 * files. RunShell wraps a script so that its output goes to one temporary file and a second file
 * appears when it ends, starts it through StartShell and polls for that second file. Paths inside
 * the script must be Unix paths, which UnixPath gets from Wine itself.
 */
#include "tests/support/unixrun.h"

#include <cstdio>
#include <cstring>

#include "tests/support/utf8.h"

namespace unixrun {

namespace {
using UnixNameFn = char*(CDECL*)(LPCWSTR);

// Null where kernel32 lacks Wine's export, which is how Available tells.
UnixNameFn UnixName() {
  FARPROC proc = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
  UnixNameFn fn = nullptr;
  static_assert(sizeof fn == sizeof proc, "function pointers");
  std::memcpy(&fn, &proc, sizeof proc);
  return fn;
}
}  // namespace

bool Available() { return UnixName() != nullptr; }

std::string UnixPath(const std::wstring& windowsPath) {
  UnixNameFn fn = UnixName();
  char* u = fn ? fn(windowsPath.c_str()) : nullptr;
  if (!u) return std::string();
  std::string s = u;
  // Wine allocates the name on the process heap, and the caller frees it.
  HeapFree(GetProcessHeap(), 0, u);
  return s;
}

bool LooksLikeWindowsPath(const std::wstring& a) {
  return (a.size() >= 3 && a[1] == L':' && (a[2] == L'\\' || a[2] == L'/')) ||
         (a.size() >= 2 && a[0] == L'\\' && a[1] == L'\\');
}

std::string Narrow(const std::wstring& w) { return utf8::FromWide(w); }

std::wstring Widen(const std::string& s) { return utf8::ToWide(s); }

// Backslashes count only before a quote: there they are doubled, plus one for the quote itself, so
// \" becomes \\\". Trailing ones are doubled to keep the closing quote a quote.
std::wstring Quote(const std::wstring& a) {
  std::wstring q = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : a) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    q.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    q += c;
  }
  q.append(2 * backslashes, L'\\');
  return q + L"\"";
}

std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Returns once the shell has started, without waiting. The first of `args` is the script's $0, the
// next $1.
bool StartShell(const std::string& script, const std::vector<std::wstring>& args) {
  std::wstring cmd = Quote(L"/bin/sh") + L" -c " + Quote(Widen(script));
  for (const std::wstring& a : args) cmd += L" " + Quote(a);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into its command line, so it gets a writable copy.
  std::vector<wchar_t> line(cmd.begin(), cmd.end());
  line.push_back(L'\0');
  if (!CreateProcessW(L"Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &si, &pi))
    return false;
  if (pi.hThread) CloseHandle(pi.hThread);
  if (pi.hProcess) CloseHandle(pi.hProcess);
  return true;
}

std::wstring TempFile(const wchar_t* prefix) {
  wchar_t dir[MAX_PATH], file[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  GetTempFileNameW(dir, prefix, 0, file);
  return file;
}

}  // namespace unixrun

namespace unixrun {

bool RunShell(const std::string& script, const std::vector<std::wstring>& args, std::string* output,
              DWORD timeoutMs) {
  std::wstring out = TempFile(L"uro"), done = TempFile(L"urd");
  // TempFile creates the file, but this one must be absent until the script ends.
  DeleteFileW(done.c_str());
  std::string full = "{ " + script + "; } >" + ShellQuote(UnixPath(out)) + " 2>/dev/null; touch " +
                     ShellQuote(UnixPath(done));
  bool finished = false;
  if (StartShell(full, args)) {
    for (DWORD waited = 0; waited < timeoutMs && !finished; waited += 50) {
      finished = GetFileAttributesW(done.c_str()) != INVALID_FILE_ATTRIBUTES;
      if (!finished) Sleep(50);
    }
  }
  output->clear();
  if (FILE* f = _wfopen(out.c_str(), L"rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) output->append(buffer, n);
    std::fclose(f);
  }
  DeleteFileW(out.c_str());
  DeleteFileW(done.c_str());
  // True means the script ended in time, whatever its exit status.
  return finished;
}

}  // namespace unixrun
