// Helpers for Windows test programs: real processes, their windows, folders
// and screen captures.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fw/handles.h"

namespace wintest {

// Folder of the running test program, with a trailing backslash.
std::string ExeDir();
// A Unix path as Wine sees it (drive Z: is the Unix root).
std::string FromUnixPath(const std::string& unixPath);

// Polls `done` every 20 ms until it is true or `timeoutMs` has passed.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs);

// The message pump of a test that hosts windows on its own thread: serves
// this thread's windows (each message dispatched in its window's character
// set; through IsDialogMessage of `dialog` when one is given, for its
// keyboard navigation) until `done` holds or `timeoutMs` has passed. True
// when `done` held.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs, HWND dialog = nullptr);
// Serves this thread's windows for `ms`.
void Pump(DWORD ms, HWND dialog = nullptr);
// The window with the keyboard focus in `dialog`, one of this thread's, as
// its user finds it. Any program may take the activation away at any moment
// (another test's window coming up beside), and this thread then has no
// focus at all; `dialog` is made active again first, and a dialog gives the
// focus back to the control that last had it.
HWND FocusIn(HWND dialog);
// The pointer moved onto `control` of `dialog` (to `client`, in the control's
// client coordinates) and the control told of it, as its user finds it: with
// `dialog` active and nothing over the point. Another test's window may take
// the activation or come up over the point at any moment (a topmost splash,
// say): the dialog is made active and topmost again until it is the
// control's. False when it never was, within a few seconds.
bool PointAt(HWND dialog, HWND control, POINT client);

// A drop of `paths` as the shell hands it to a window with WM_DROPFILES
// (the receiver frees it with DragFinish).
HDROP MakeDrop(const std::vector<std::wstring>& paths);

// A folder under the temporary folder, removed with its contents at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return m_path; }  // no trailing backslash
  std::string operator/(const std::string& name) const { return m_path + "\\" + name; }

 private:
  std::string m_path;
};
bool RemoveTree(const std::string& path);
std::string ReadFileText(const std::string& path);  // empty when missing

// A child process started with CreateProcess.
class Process {
 public:
  // Starts `exe` with the command line `args` (without the program name) in
  // `cwd` (empty: the caller's current directory); all three UTF-8.
  bool Start(const std::string& exe, const std::string& args = "", const std::string& cwd = "");
  DWORD pid() const { return m_pid; }
  HANDLE handle() const { return m_process.get(); }
  bool Running() const;
  bool Wait(DWORD ms) const;  // true when it has ended
  DWORD ExitCode() const;
  void Kill();
  ~Process();

 private:
  fw::UniqueHandle m_process;
  DWORD m_pid = 0;
};

// Runs a console program to its end with standard output and standard error
// captured. Returns false when it cannot start or runs past the timeout (it is
// then ended). `output` holds both streams as they were read, for messages;
// `out` holds standard output alone, for parsing (under Wine the loader may
// write its own lines to the child's standard error).
struct RunResult {
  DWORD exitCode = 0;
  std::string output;
  std::string out;
  std::string err;
};
// Paths and arguments are UTF-8.
bool RunCapture(const std::string& exe, const std::string& args, RunResult* result,
                DWORD timeoutMs = 120000, const std::string& cwd = "");

std::wstring Utf8ToWide(const std::string& text);

// Top-level windows of process `pid` (visible or not).
std::vector<HWND> TopWindows(DWORD pid);
// Waits for a top-level window of `pid` with that class (empty: any) and
// title (nullptr: any).
HWND WaitForTopWindow(DWORD pid, const std::string& cls, const char* title, DWORD timeoutMs);
std::string WindowText(HWND wnd);
std::string ClassName(HWND wnd);
// The text of an item of a tree view of this process.
std::string TreeItemText(HWND tree, HTREEITEM item);
// The control `id` anywhere under `top` (on a page of it, say); nullptr when none.
HWND FindControl(HWND top, int id);
// Whether `wnd` belongs to a process started from the file `exePath`.
bool IsOfProgram(HWND wnd, const std::string& exePath);

// The screen pixels of a window's rectangle, top-down, 0x00RRGGBB each.
struct Capture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
// What the screen shows in `rect`, whoever's window it is: for pictures only the
// screen has (Direct3D, OpenGL, layered windows, another program's window). A
// test program that reads it runs on an X display of its own (OWN_DISPLAY in
// its CMakeLists), so no other test's window is on it.
Capture CaptureScreenRect(const RECT& rect);
// What `wnd` shows in `rect` (screen coordinates), read from the window's own
// drawing, not from the screen: another program's window over it does not
// matter. For what a window draws with GDI.
Capture CaptureWindowRect(HWND wnd, const RECT& rect);
// Writes a capture as a 24-bit BMP file.
bool SaveBmp(const Capture& capture, const std::string& path);
// Saves the whole screen as NAME.bmp in the project's screenshot folder.
std::string SaveScreenshot(const std::string& name);
// Makes the folder that will hold `file`, with every missing folder above it:
// a fresh clone has no screenshot folder until something writes one.
bool MakeFoldersFor(const std::string& file);

}  // namespace wintest
