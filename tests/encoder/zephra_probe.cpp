// The real CZephraEncoderApp start-up with its two windows replaced by a
// report, for the start-up tests: copied into a test folder as
// ZephraEncoder.exe, it reads and writes the program's registry key, loads the
// language libraries of that folder and restarts itself as the program does.
//   ZEPHRA_PROBE_LOG     file the report lines are appended to (UTF-8)
//   ZEPHRA_PROBE_ACTION  what the "main window" does:
//                        switch:LCID  the language menu's command for LCID
//                        about        the about box, modal
#include <windows.h>

#include <string>

#include "encoder/app/aboutdlg.h"
#include "encoder/app/zephraencoderapp.h"
#include "encoder/res/resource.h"
#include "fw/resources.h"
#include "fw/text.h"

namespace {

std::wstring Env(const wchar_t* name) {
  wchar_t buf[1024];
  DWORD n = GetEnvironmentVariableW(name, buf, 1024);
  return n > 0 && n < 1024 ? std::wstring(buf, n) : std::wstring();
}

void Log(const std::wstring& line) {
  std::wstring path = Env(L"ZEPHRA_PROBE_LOG");
  if (path.empty()) return;
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  std::wstring text = fw::Format(L"%lu %ls\n", GetCurrentProcessId(), line.c_str());
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &utf8[0], n, nullptr,
                      nullptr);
  DWORD written = 0;
  WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
  CloseHandle(file);
}

class ProbeApp : public CZephraEncoderApp {
 protected:
  void RunStartDialog() override { Log(L"startdialog"); }

  void RunMainDialog(bool firstRun) override {
    std::wstring langs;
    for (LCID lcid : AvailableLanguages())
      langs += (langs.empty() ? L"" : L",") + std::to_wstring(lcid);
    HINSTANCE res = fw::ResourceModule();
    const wchar_t* from = res == GetModuleHandleW(nullptr)                  ? L"own"
                          : (LanguageLibrary() && res == LanguageLibrary()) ? L"library"
                                                                            : L"other";
    Log(fw::Format(L"main lcid=%lu abbrev=%ls firstrun=%d resources=%ls langs=%ls string121=%ls",
                   CurrentLcid(), LanguageAbbrev().c_str(), firstRun ? 1 : 0, from, langs.c_str(),
                   fw::LoadStr(IDS_LANGUAGE_SELECT).c_str()));

    std::wstring action = Env(L"ZEPHRA_PROBE_ACTION");
    if (action.compare(0, 7, L"switch:") == 0) {
      UINT id = static_cast<UINT>(_wtoi(action.c_str() + 7)) | 0x8000;
      LanguageCommand result = OnLanguageCommand(id);
      Log(result == LanguageCommand::kChanged     ? L"command changed"
          : result == LanguageCommand::kUnchanged ? L"command unchanged"
                                                  : L"command none");
      // The main window closes now; give the new copy time to show that it waits.
      if (result == LanguageCommand::kChanged) Sleep(1500);
      Log(L"closing");
    } else if (action == L"about") {
      CAboutDlg dlg;
      dlg.DoModal();
      Log(L"about closed");
    }
  }
};

ProbeApp theApp;

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  Log(L"start");
  int code = theApp.Run(instance);
  Log(L"exit");
  return code;
}
