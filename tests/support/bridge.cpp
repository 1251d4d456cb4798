// Stands in for bin\mplayer.exe and bin\mencoder.exe under Wine: runs the
// Debian program of its own name with its own arguments (Windows paths turned
// into Unix paths), with the program's standard output and standard error
// merged into a temporary file, and relays that file to its own standard
// output as it grows, until the program has ended. Its exit code is the
// program's. (Under Wine a Windows program cannot read a Unix program's
// output through a pipe; to a regular file it arrives.)
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using UnixNameFn = char*(CDECL*)(LPCWSTR);

bool LooksLikeWindowsPath(const std::wstring& a) {
  return (a.size() >= 3 && a[1] == L':' && (a[2] == L'\\' || a[2] == L'/')) ||
         (a.size() >= 2 && a[0] == L'\\' && a[1] == L'\\');
}

std::string Narrow(const std::wstring& w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &s[0], n, nullptr, nullptr);
  return s;
}

std::wstring Widen(const std::string& s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
  std::wstring w(static_cast<size_t>(n > 0 ? n - 1 : 0), L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, &w[0], n);
  return w;
}

// Quoted by the Windows rules, which Wine follows when it splits a command
// line into a Unix program's arguments.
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

// A text in single quotes for /bin/sh.
std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string UnixPath(UnixNameFn unixName, const std::wstring& windowsPath) {
  char* u = unixName(windowsPath.c_str());
  if (!u) return std::string();
  std::string s = u;
  HeapFree(GetProcessHeap(), 0, u);
  return s;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  FARPROC proc = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
  UnixNameFn unixName = nullptr;
  static_assert(sizeof unixName == sizeof proc, "function pointers");
  std::memcpy(&unixName, &proc, sizeof proc);
  if (!unixName) {
    std::fprintf(stderr, "bridge: runs only under Wine\n");
    return 127;
  }
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring name = self;
  name = name.substr(name.find_last_of(L'\\') + 1);
  if (name.size() > 4) name = name.substr(0, name.size() - 4);  // ".exe"
  for (wchar_t& c : name) c = static_cast<wchar_t>(towlower(c));

  wchar_t tempDir[MAX_PATH], outFile[MAX_PATH], doneFile[MAX_PATH];
  GetTempPathW(MAX_PATH, tempDir);
  GetTempFileNameW(tempDir, L"brg", 0, outFile);
  GetTempFileNameW(tempDir, L"brd", 0, doneFile);
  DeleteFileW(doneFile);
  // A Unix child started from Wine gives no process handle to wait on: a
  // shell runs the program with its output in the temporary file and then
  // writes its exit code into the "done" file.
  std::string done = ShellQuote(UnixPath(unixName, doneFile));
  std::string script = "\"$0\" \"$@\" >" + ShellQuote(UnixPath(unixName, outFile)) +
                       " 2>&1 </dev/null; echo $? >" + done + ".tmp && mv " + done + ".tmp " + done;
  std::wstring cmd = Quote(L"/bin/sh") + L" -c " + Quote(Widen(script)) + L" " +
                     Quote(L"/usr/bin/" + name);
  for (int i = 1; i < argc; ++i) {
    std::wstring a = argv[i];
    if (LooksLikeWindowsPath(a)) {
      std::string u = UnixPath(unixName, a);
      if (!u.empty()) a = Widen(u);
    }
    cmd += L" " + Quote(a);
  }

  HANDLE reader = CreateFileW(outFile, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (reader == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "bridge: no temporary file\n");
    return 127;
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::vector<wchar_t> line(cmd.begin(), cmd.end());
  line.push_back(L'\0');
  if (!CreateProcessW(L"Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    std::fprintf(stderr, "bridge: cannot start /usr/bin/%s (error %lu)\n", Narrow(name).c_str(),
                 GetLastError());
    CloseHandle(reader);
    DeleteFileW(outFile);
    return 127;
  }
  if (pi.hThread) CloseHandle(pi.hThread);
  if (pi.hProcess) CloseHandle(pi.hProcess);

  HANDLE stdoutHandle = GetStdHandle(STD_OUTPUT_HANDLE);
  std::vector<char> buf(65536);
  for (;;) {
    bool ended = GetFileAttributesW(doneFile) != INVALID_FILE_ATTRIBUTES;
    DWORD got = 0;
    // Everything written so far; after the end, what is left.
    while (ReadFile(reader, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr) && got > 0) {
      DWORD written = 0;
      WriteFile(stdoutHandle, buf.data(), got, &written, nullptr);
    }
    if (ended) break;
    Sleep(50);
  }
  CloseHandle(reader);
  DeleteFileW(outFile);
  int code = 127;
  if (FILE* f = _wfopen(doneFile, L"r")) {
    if (std::fscanf(f, "%d", &code) != 1) code = 127;
    std::fclose(f);
  }
  DeleteFileW(doneFile);
  return code;
}
