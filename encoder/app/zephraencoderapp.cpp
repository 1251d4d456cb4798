/*
 * Runs the whole program inside InitInstance: it waits out a copy that is restarting, picks the
 * language library, shows the start dialog and then the main dialog, and cleans up. A language
 * change is a restart: the menu command stores the LCID, takes a named mutex and starts a second
 * copy, which blocks on that mutex until the first is done. The language library is installed as
 * the resource module through fw::SetResourceModule, so the program's own module must be put back
 * before the library is freed.
 */
#include "encoder/app/zephraencoderapp.h"

#include <commctrl.h>
#include <objbase.h>
#include <windows.h>

#include <cwchar>
#include <utility>

#include "encoder/app/appfolder.h"
#include "fw/resources.h"
#include "fw/text.h"
#include "fw/trace.h"

const wchar_t kRestartMutexName[] = L"YOUR_RESTART-MUTEX_NAME";
const wchar_t kStoredVersion[] = L"1.0.0.1 ";

namespace {

const wchar_t kCompany[] = L"Veltrane";
const wchar_t kLanguageSection[] = L"Language";
const wchar_t kLcidEntry[] = L"LCID";
const wchar_t kVersionSection[] = L"Ver";
const wchar_t kVersionEntry[] = L"Val";
const LCID kEnglishLcid = 1033;

// The list filled by the locale enumeration, which passes no context.
std::vector<LCID>* g_enumList = nullptr;

// The id comes as hexadecimal text: "00000409" gives 1033. A locale is kept only when its library
// file exists, so the list holds just the languages that can be offered.
BOOL CALLBACK AddLocaleWithLibrary(LPWSTR id) {
  LCID lcid = static_cast<LCID>(wcstoul(id, nullptr, 16));
  std::wstring path = LanguageLibraryPath(LanguageAbbreviation(lcid));
  if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) g_enumList->push_back(lcid);
  return TRUE;  // always on to the next locale
}

}  // namespace

std::wstring LanguageAbbreviation(LCID lcid) {
  wchar_t abbrev[4] = {};
  // Four characters hold three letters and the terminator. On failure the text is empty, and the
  // library path built from it ends in "LANG_.DLL".
  if (!::GetLocaleInfoW(lcid, LOCALE_SABBREVLANGNAME, abbrev, 4)) return std::wstring();
  return abbrev;
}

std::wstring LanguageLibraryPath(const std::wstring& abbrev) {
  return fw::Format(L"%sLANG_%s.DLL", GetAppFolder().c_str(), abbrev.c_str());
}

CZephraEncoderApp::CZephraEncoderApp() : fw::App(L"ZephraEncoder") {}

CZephraEncoderApp::~CZephraEncoderApp() {
  UnloadLanguageLibrary();
  ReleaseRestartMutex();
}

CZephraEncoderApp* CZephraEncoderApp::Instance() {
  return dynamic_cast<CZephraEncoderApp*>(fw::App::Current());
}

bool CZephraEncoderApp::InitInstance() {
  WaitForPreviousInstance();
  // Taken before a language library is installed, because UnloadLanguageLibrary goes back to this
  // module.
  m_hProgramResources = fw::ResourceModule();

  std::wstring name = fw::ProgramName();
  if (!name.empty()) SetAppName(name);
  m_profile.SetCompany(kCompany);
  m_profile.SetApplication(AppName());

  std::wstring lcidText = m_profile.GetString(kLanguageSection, kLcidEntry);
  if (!lcidText.empty()) {
    LoadLanguageLibrary(static_cast<LCID>(_wtoi(lcidText.c_str())));
  } else {
    m_nCurrentLcid = ::GetUserDefaultUILanguage();
    LoadLanguageLibrary(m_nCurrentLcid);
  }

  INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES |
                                               ICC_BAR_CLASSES | ICC_TAB_CLASSES |
                                               ICC_UPDOWN_CLASS | ICC_PROGRESS_CLASS |
                                               ICC_HOTKEY_CLASS | ICC_ANIMATE_CLASS};
  ::InitCommonControlsEx(&icc);
  HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  RunStartDialog();

  bool firstRun = false;
  if (m_profile.GetString(kVersionSection, kVersionEntry) != kStoredVersion) {
    // Written before the main dialog runs, so the next start finds the same text and no longer
    // counts as the first.
    m_profile.WriteString(kVersionSection, kVersionEntry, kStoredVersion);
    firstRun = true;
  }
  RunMainDialog(firstRun);

  SetMainWnd(nullptr);
  // S_FALSE from CoInitializeEx counts as success and needs this call too; a failure must not be
  // paired with one.
  if (SUCCEEDED(com)) ::CoUninitialize();
  UnloadLanguageLibrary();
  ReleaseRestartMutex();
  return false;
}

void CZephraEncoderApp::LoadLanguageLibrary(LCID lcid) {
  m_arrLanguages.clear();
  m_arrLanguages.shrink_to_fit();
  // The enumeration is repeated until the system reports success (a few
  // tries: a system that keeps failing must not hang the start-up).
  g_enumList = &m_arrLanguages;
  for (int attempt = 0; attempt < 3; ++attempt) {
    // A failed try may already have added locales, which would then be listed twice.
    m_arrLanguages.clear();
    if (::EnumSystemLocalesW(AddLocaleWithLibrary, LCID_INSTALLED)) break;
  }
  g_enumList = nullptr;

  m_strLangAbbrev = LanguageAbbreviation(lcid);
  std::wstring path = LanguageLibraryPath(m_strLangAbbrev);
  m_nCurrentLcid = lcid;

  // Done before loading, so the program's own resources are in force if neither library below can
  // be loaded.
  UnloadLanguageLibrary();
  m_langLibrary.reset(::LoadLibraryW(path.c_str()));
  if (!m_langLibrary) {
    // The English library instead; the requested abbreviation stays (the
    // about box looks for that language's licence text).
    m_langLibrary.reset(
        ::LoadLibraryW(fw::Format(L"%sLANG_ENU.DLL", GetAppFolder().c_str()).c_str()));
    m_nCurrentLcid = kEnglishLcid;
  }
  if (m_langLibrary) {
    fw::SetResourceModule(m_langLibrary.get());
  } else {
    fw::AppMessageBox(L"Language file not found!!!", MB_OK | MB_ICONWARNING);
  }
}

void CZephraEncoderApp::UnloadLanguageLibrary() {
  if (!m_langLibrary) return;
  // Back to the program's own resources before the library goes.
  fw::SetResourceModule(m_hProgramResources);
  m_langLibrary.reset();
}

void CZephraEncoderApp::ChangeLanguage(LCID lcid) {
  // Stored first, because the new copy reads this value in its InitInstance.
  m_profile.WriteString(kLanguageSection, kLcidEntry, fw::Format(L"%d", static_cast<int>(lcid)));
  if (!StartNewInstance())
    ::MessageBoxW(nullptr, L"Something Wrong", L"Restart App", MB_OK | MB_ICONWARNING);
}

bool CZephraEncoderApp::StartNewInstance() {
  // A mutex still held from an earlier failed start would make CreateMutexW report
  // ERROR_ALREADY_EXISTS because of this very copy.
  ReleaseRestartMutex();
  HANDLE created = ::CreateMutexW(nullptr, TRUE, kRestartMutexName);
  // Read at once, before another call can replace it: a mutex that already existed still gives a
  // valid handle, but no ownership.
  DWORD error = ::GetLastError();
  m_restartMutex.reset(created);
  if (!m_restartMutex || error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED) {
    // Another restart is under way: wait for it to finish, then give up.
    fw::UniqueHandle mutex = m_restartMutex
                                 ? std::move(m_restartMutex)
                                 : fw::UniqueHandle(::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE,
                                                                 FALSE, kRestartMutexName));
    // The handle has left m_restartMutex by now, so ReleaseRestartMutex cannot release a mutex
    // this copy does not own.
    if (mutex) {
      DWORD wait = ::WaitForSingleObject(mutex.get(), INFINITE);
      if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) ::ReleaseMutex(mutex.get());
    }
    return false;
  }

  wchar_t path[MAX_PATH] = {};
  DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A result of MAX_PATH means the path was cut off.
  if (n == 0 || n >= MAX_PATH) return false;
  // The quotes keep a path with blanks together as one argument. CreateProcessW may write into the
  // command line, so it gets a buffer of its own.
  std::wstring commandLine = L"\"" + std::wstring(path, n) + L"\"";
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi = {};
  if (!::CreateProcessW(path, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
    fw::Trace(L"ZephraEncoder: restart failed: %s\n", fw::ErrorText(::GetLastError()).c_str());
    return false;
  }
  // Nothing waits for the new copy: its handles go at once.
  fw::UniqueHandle thread(pi.hThread), process(pi.hProcess);
  return true;  // the mutex stays owned until this copy ends
}

void CZephraEncoderApp::WaitForPreviousInstance() {
  HANDLE created = ::CreateMutexW(nullptr, FALSE, kRestartMutexName);
  DWORD error = ::GetLastError();
  fw::UniqueHandle mutex(created);
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED) {
    if (!mutex)
      mutex.reset(::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, kRestartMutexName));
    if (mutex) {
      // WAIT_ABANDONED means the old copy ended without releasing the mutex; ownership passes here
      // all the same, so both results need the release.
      DWORD wait = ::WaitForSingleObject(mutex.get(), INFINITE);
      if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) ::ReleaseMutex(mutex.get());
    }
  }
}

void CZephraEncoderApp::ReleaseRestartMutex() {
  if (!m_restartMutex) return;
  ::ReleaseMutex(m_restartMutex.get());
  m_restartMutex.reset();
}

CZephraEncoderApp::LanguageCommand CZephraEncoderApp::OnLanguageCommand(UINT id) {
  if (!IsLanguageCommand(id)) return LanguageCommand::kNotLanguage;
  // Command 33801 is 0x8409; without bit 15 it is 0x409, LCID 1033.
  LCID lcid = id & ~0x8000u;
  if (lcid == m_nCurrentLcid) return LanguageCommand::kUnchanged;
  ChangeLanguage(lcid);
  return LanguageCommand::kChanged;
}

std::vector<LanguageMenuItem> CZephraEncoderApp::LanguageMenuItems() const {
  std::vector<LanguageMenuItem> items;
  for (LCID lcid : m_arrLanguages) {
    wchar_t name[128] = {};
    if (!::GetLocaleInfoW(lcid, LOCALE_SLANGUAGE, name, 128)) name[0] = 0;
    items.push_back({static_cast<UINT>(lcid | 0x8000), name, lcid == m_nCurrentLcid});
  }
  return items;
}
