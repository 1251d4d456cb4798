// The Zephra Encoder application object: start-up, the user-interface
// language (a resource-only language library LANG_xxx.DLL beside the
// program), the restart a language change needs, and the program's two
// registry values under HKEY_CURRENT_USER\Software\Veltrane\<program name>.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "fw/app.h"
#include "fw/handles.h"
#include "fw/profile.h"

class CZephraEncoderDlg;

// The restart mutex: held by a copy from its language change to its end, so
// the new copy it started waits for it at start-up.
extern const wchar_t kRestartMutexName[];
// The program's version as stored in "Ver"/"Val" (with its trailing blank).
extern const wchar_t kStoredVersion[];

// One item of the language menu.
struct LanguageMenuItem {
  UINT command;       // the LCID with bit 15 set
  std::wstring text;  // the language's full name in the system's UI language
  bool checked;       // the language in use
};

class CZephraEncoderApp : public fw::App {
 public:
  CZephraEncoderApp();
  ~CZephraEncoderApp() override;

  static CZephraEncoderApp* Instance();

  // Start-up: runs the program and returns false when its main window has closed.
  bool InitInstance() override;

  // Rebuilds the available-language list and loads the library for `lcid`,
  // else the English one (LCID 1033), else keeps the program's own resources.
  void LoadLanguageLibrary(LCID lcid);
  // Stores `lcid` and starts a new copy of the program; the caller closes the
  // main window right after, so this copy ends.
  void ChangeLanguage(LCID lcid);
  // Takes the restart mutex and starts the new copy. False when another
  // restart is under way or the process could not be created.
  bool StartNewInstance();
  // At start-up: waits while a copy that is restarting still owns the mutex.
  void WaitForPreviousInstance();

  // The language menu's commands: an id above 32768 names a language (its
  // LCID with bit 15 set). Choosing the language in use does nothing.
  enum class LanguageCommand { kNotLanguage, kUnchanged, kChanged };
  static bool IsLanguageCommand(UINT id) { return id > 0x8000 && id <= 0xFFFF; }
  // kChanged: the language was stored and a new copy started; close the main window.
  LanguageCommand OnLanguageCommand(UINT id);
  std::vector<LanguageMenuItem> LanguageMenuItems() const;

  LCID CurrentLcid() const { return m_nCurrentLcid; }
  const std::wstring& LanguageAbbrev() const { return m_strLangAbbrev; }
  const std::vector<LCID>& AvailableLanguages() const { return m_arrLanguages; }
  HMODULE LanguageLibrary() const { return m_langLibrary.get(); }
  const fw::Profile& Profile() const { return m_profile; }

  // The main dialog while it runs (set by the main window itself).
  void SetMainDialog(CZephraEncoderDlg* dlg) { m_pMainDialog = dlg; }
  CZephraEncoderDlg* MainDialog() const { return m_pMainDialog; }

 protected:
  // Step 7: the start dialog. Step 10: the main dialog, run modally, told
  // whether this is the first start of this version.
  virtual void RunStartDialog();
  virtual void RunMainDialog(bool firstRun);

 private:
  void UnloadLanguageLibrary();
  void ReleaseRestartMutex();

  std::wstring m_strLangAbbrev;
  LCID m_nCurrentLcid = 0;
  fw::UniqueModule m_langLibrary;
  HINSTANCE m_hProgramResources = nullptr;
  std::vector<LCID> m_arrLanguages;
  CZephraEncoderDlg* m_pMainDialog = nullptr;
  fw::UniqueHandle m_restartMutex;  // owned from a language change to the end
  fw::Profile m_profile;
};

// The three-letter abbreviation of a locale's language ("ENU", "KOR", "DEU").
std::wstring LanguageAbbreviation(LCID lcid);
// GetAppFolder() + "LANG_" + abbreviation + ".DLL".
std::wstring LanguageLibraryPath(const std::wstring& abbrev);
