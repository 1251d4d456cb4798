/*
 * Starts the program through InitInstance, pumps messages only if that returned true, and shows
 * message boxes on behalf of the current application object.
 */
#include "fw/app.h"

namespace fw {

App* App::s_current = nullptr;

App::App(const TCHAR* appName) : m_appName(appName) { s_current = this; }

App::~App() {
  if (s_current == this) s_current = nullptr;
}

int App::Run(HINSTANCE instance) {
  m_instance = instance;
  if (InitInstance()) {
    MSG msg;
    // Zero means WM_QUIT and -1 an error; both end the loop.
    while (::GetMessage(&msg, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
    }
  }
  return ExitInstance();
}

int AppMessageBox(const tstring& text, UINT type) {
  App* app = App::Current();
  HWND owner = app ? app->MainWnd() : nullptr;
  if (owner && !::IsWindow(owner)) owner = nullptr;
  return ::MessageBox(owner, text.c_str(), app ? app->AppName() : _T(""), type);
}

}  // namespace fw
