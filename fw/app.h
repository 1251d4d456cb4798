// The application object: one per program. Its InitInstance runs the program;
// returning false ends the process without a message loop of the framework.
#pragma once

#include <windows.h>

#include "fw/text.h"

namespace fw {

class App {
 public:
  explicit App(const TCHAR* appName);
  virtual ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Runs the program. Return true to run a message loop until WM_QUIT.
  virtual bool InitInstance() = 0;
  // Exit code of the process after InitInstance returned false or the loop ended.
  virtual int ExitInstance() { return 0; }

  static App* Current() { return s_current; }
  HINSTANCE Instance() const { return m_instance; }
  const TCHAR* AppName() const { return m_appName.c_str(); }
  void SetAppName(const tstring& name) { m_appName = name; }
  HWND MainWnd() const { return m_mainWnd; }
  void SetMainWnd(HWND wnd) { m_mainWnd = wnd; }

  int Run(HINSTANCE instance);

 private:
  static App* s_current;
  HINSTANCE m_instance = nullptr;
  tstring m_appName;
  HWND m_mainWnd = nullptr;
};

// The application's message box: the application name as caption, owned by
// the main window while there is one.
int AppMessageBox(const tstring& text, UINT type = MB_OK);

}  // namespace fw

// Defines WinMain for a program whose application object is `app`.
#define FW_DEFINE_WINMAIN(app) \
  int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) { return (app).Run(instance); }
