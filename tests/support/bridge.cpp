// Stands in for bin\mplayer.exe and bin\mencoder.exe under Wine: runs the
// Debian program of its own name with its own arguments (Windows paths turned
// into Unix paths), with the program's standard output and standard error
// merged into a temporary file, and relays that file to its own standard
// output as it grows, until the program has ended. Its exit code is the
// program's. (Under Wine a Windows program cannot read a Unix program's
// output through a pipe; to a regular file it arrives.)
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/unixrun.h"

using namespace unixrun;

int wmain(int argc, wchar_t** argv) {
  if (!Available()) {
    std::fprintf(stderr, "bridge: runs only under Wine\n");
    return 127;
  }
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring name = self;
  name = name.substr(name.find_last_of(L'\\') + 1);
  if (name.size() > 4) name = name.substr(0, name.size() - 4);  // ".exe"
  for (wchar_t& c : name) c = static_cast<wchar_t>(towlower(c));

  std::wstring outFile = TempFile(L"brg"), doneFile = TempFile(L"brd");
  DeleteFileW(doneFile.c_str());
  // A Unix child started from Wine gives no process handle to wait on: a
  // shell runs the program with its output in the temporary file and then
  // writes its exit code into the "done" file.
  std::string done = ShellQuote(UnixPath(doneFile));
  std::string script = "\"$0\" \"$@\" >" + ShellQuote(UnixPath(outFile)) +
                       " 2>&1 </dev/null; echo $? >" + done + ".tmp && mv " + done + ".tmp " + done;
  std::vector<std::wstring> args{L"/usr/bin/" + name};
  for (int i = 1; i < argc; ++i) {
    std::wstring a = argv[i];
    if (LooksLikeWindowsPath(a)) {
      std::string u = UnixPath(a);
      if (!u.empty()) a = Widen(u);
    }
    args.push_back(a);
  }

  HANDLE reader = CreateFileW(outFile.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (reader == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "bridge: no temporary file\n");
    return 127;
  }
  if (!StartShell(script, args)) {
    std::fprintf(stderr, "bridge: cannot start /usr/bin/%s (error %lu)\n", Narrow(name).c_str(),
                 GetLastError());
    CloseHandle(reader);
    DeleteFileW(outFile.c_str());
    return 127;
  }

  HANDLE stdoutHandle = GetStdHandle(STD_OUTPUT_HANDLE);
  std::vector<char> buf(65536);
  for (;;) {
    bool ended = GetFileAttributesW(doneFile.c_str()) != INVALID_FILE_ATTRIBUTES;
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
  DeleteFileW(outFile.c_str());
  int code = 127;
  if (FILE* f = _wfopen(doneFile.c_str(), L"r")) {
    if (std::fscanf(f, "%d", &code) != 1) code = 127;
    std::fclose(f);
  }
  DeleteFileW(doneFile.c_str());
  return code;
}
