// The setups of the installation medium under Wine, run as an administrator
// would: silent installs into a chosen folder with their exit codes, nothing
// changed by a setup that fails, the installed programs working, upgrades
// and downgrades, the uninstall leaving the user's files, the wizard from
// the launcher, in Korean too; and what Windows reads from every shipped
// program (manifest, version).
#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "encoder/res/resource.h"
#include "installer/res/resource.h"
#include "tests/support/testpaths.h"
#include "tests/support/unixrun.h"
#include "tests/support/wintest.h"

namespace {

const char kEncoderKey[] = "Software\\Veltrane\\ZephraEncoder";  // the Encoder's own settings
const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

std::string Medium(const std::string& name) {
  return testpaths::Native(std::string(VT_MEDIUM_DIR) + "/" + name);
}
// What the build put into the setups, and the setups of the upgrade tests.
std::string Built(const std::string& name) {
  return testpaths::Native(std::string(VT_MEDIUM_DIR) + "/../" + name);
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
bool ExistsW(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool WriteFileText(const std::string& path, const std::string& text) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  bool ok =
      WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &n, nullptr) && n == text.size();
  CloseHandle(f);
  return ok;
}

std::string ListValue(const std::string& key, const char* name) {
  char value[1024] = {};
  DWORD size = sizeof value;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, (kUninstallKey + key).c_str(), name, RRF_RT_REG_SZ, nullptr,
                   value, &size) != ERROR_SUCCESS)
    return {};
  return value;
}

std::string CommonStartMenu() {
  char path[MAX_PATH] = {};
  GetEnvironmentVariableA("ProgramData", path, MAX_PATH);
  return std::string(path) + "\\Microsoft\\Windows\\Start Menu\\Programs\\Veltrane\\";
}

// Every file below `folder` (relative path) with its size and time: what a
// setup that fails must leave as it was.
using Snapshot = std::map<std::string, std::pair<ULONGLONG, ULONGLONG>>;
void AddFiles(const std::string& folder, const std::string& prefix, Snapshot* out) {
  WIN32_FIND_DATAA d;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &d);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::string name = d.cFileName;
    if (name == "." || name == "..") continue;
    if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      AddFiles(folder + "\\" + name, prefix + name + "\\", out);
    } else {
      ULONGLONG size = (static_cast<ULONGLONG>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
      ULONGLONG time = (static_cast<ULONGLONG>(d.ftLastWriteTime.dwHighDateTime) << 32) |
                       d.ftLastWriteTime.dwLowDateTime;
      (*out)[prefix + name] = {size, time};
    }
  } while (FindNextFileA(find, &d));
  FindClose(find);
}
Snapshot Files(const std::string& folder) {
  Snapshot s;
  AddFiles(folder, "", &s);
  return s;
}
std::vector<std::string> Names(const Snapshot& s) {
  std::vector<std::string> names;
  for (const auto& f : s) names.push_back(f.first);
  return names;
}

// A program run to its end: its exit code, or 99 when it did not end in time.
DWORD RunProgram(const std::string& exe, const std::string& args) {
  wintest::RunResult r;
  if (!wintest::RunCapture(exe, args, &r, 120000)) return 99;
  return r.exitCode;
}
// A silent setup of the medium into `folder`.
DWORD RunSetup(const std::string& setup, const std::string& folder) {
  return RunProgram(Medium("Files/" + setup), "/S /D=" + folder);
}
// The uninstaller in place (_?=): it does not hand over to a copy of itself,
// so its own exit code comes back. It cannot remove itself then.
DWORD RunUninstaller(const std::string& folder) {
  return RunProgram(folder + "\\Uninstall.exe", "/S _?=" + folder);
}

// The quiet uninstall as the list entry names it; it hands over to a copy of
// itself and ends, so the result is waited for.
void Uninstall(const std::string& key, const std::string& folder) {
  std::string quiet = ListValue(key, "QuietUninstallString");
  ASSERT_EQ(quiet, "\"" + folder + "\\Uninstall.exe\" /S");
  wintest::RunResult r;
  ASSERT_TRUE(wintest::RunCapture(folder + "\\Uninstall.exe", "/S", &r, 60000));
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_TRUE(wintest::WaitUntil(
      [&] { return !Exists(folder) && ListValue(key, "DisplayName").empty(); }, 60000))
      << folder;
}

// A process started suspended: its program file is mapped and in use as
// with any running program, and nothing of it runs.
class Suspended {
 public:
  explicit Suspended(const std::string& exe) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string line = "\"" + exe + "\"";
    if (CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                       nullptr, &si, &pi)) {
      m_process.reset(pi.hProcess);
      CloseHandle(pi.hThread);
    }
  }
  ~Suspended() {
    if (!m_process) return;
    TerminateProcess(m_process.get(), 1);
    WaitForSingleObject(m_process.get(), 10000);
  }
  bool started() const { return static_cast<bool>(m_process); }

 private:
  fw::UniqueHandle m_process;
};

// A copy of the Manager's setup with one byte of its packed data changed, as
// a bad disc gives it.
std::string DamagedCopy(const std::string& folder) {
  std::string damaged = folder + "\\InstVtManger.exe";
  if (!CopyFileA(Medium("Files/InstVtManger.exe").c_str(), damaged.c_str(), FALSE)) return {};
  SetFileAttributesA(damaged.c_str(), FILE_ATTRIBUTE_NORMAL);  // copied from a disc: read-only
  HANDLE f = CreateFileA(damaged.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return {};
  LARGE_INTEGER size{};
  GetFileSizeEx(f, &size);
  LARGE_INTEGER at{};
  at.QuadPart = size.QuadPart * 2 / 3;
  SetFilePointerEx(f, at, nullptr, FILE_BEGIN);
  unsigned char byte = 0;
  DWORD n = 0;
  ReadFile(f, &byte, 1, &n, nullptr);
  byte ^= 0x5A;
  SetFilePointerEx(f, at, nullptr, FILE_BEGIN);
  WriteFile(f, &byte, 1, &n, nullptr);
  CloseHandle(f);
  return damaged;
}

// The uninstaller's shortcut as the setup names it in Korean ("VT Manager
// 제거"). Under Wine without a Korean Unix locale on the machine, a program
// started in Korean cannot make files with Hangul names: the test puts the
// shortcut there itself, as an install by a Korean user leaves it.
std::wstring KoreanUninstallLink() {
  return unixrun::Widen(CommonStartMenu()) + L"VT Manager\\VT Manager \uC81C\uAC70.lnk";
}
bool PutKoreanUninstallLink() {
  std::wstring english =
      unixrun::Widen(CommonStartMenu()) + L"VT Manager\\Uninstall VT Manager.lnk";
  return CopyFileW(english.c_str(), KoreanUninstallLink().c_str(), FALSE) != 0;
}

// Whether the system holds a removal of `file` for its next restart; the
// removal is taken back (the test's prefix lives on).
bool TakeBackRemovalAtRestart(const std::string& file) {
  const wchar_t* key = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
  const wchar_t* name = L"PendingFileRenameOperations";
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &k) !=
      ERROR_SUCCESS)
    return false;
  DWORD size = 0;
  std::vector<wchar_t> data;
  if (RegQueryValueExW(k, name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
    data.resize(size / sizeof(wchar_t) + 2);
    RegQueryValueExW(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()), &size);
  }
  // Pairs of texts: "\??\" + the file, then its new name (empty: removed).
  std::vector<std::wstring> texts;
  for (size_t i = 0; i < size / sizeof(wchar_t);) {
    std::wstring t(data.data() + i);
    texts.push_back(t);
    i += t.size() + 1;
  }
  std::wstring wanted = L"\\??\\" + unixrun::Widen(file);
  bool found = false;
  std::wstring kept;
  for (size_t i = 0; i + 1 < texts.size(); i += 2) {
    if (_wcsicmp(texts[i].c_str(), wanted.c_str()) == 0 && texts[i + 1].empty()) {
      found = true;
      continue;
    }
    kept += texts[i] + L'\0' + texts[i + 1] + L'\0';
  }
  if (kept.empty())
    RegDeleteValueW(k, name);
  else
    RegSetValueExW(k, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(kept.c_str()),
                   static_cast<DWORD>((kept.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(k);
  return found;
}

class MediumTest : public ::testing::Test {
 protected:
  wintest::TempDir m_dir;
};

// The exit codes of silent setups and of the uninstaller, for the
// administrator who deploys them: 0 when done; not 0, and nothing changed,
// when a copy runs, a file is locked, the folder is refused, the setup is
// damaged or older than what is installed.
TEST_F(MediumTest, SilentExitCodesAndNothingChangedOnAFailure) {
  std::string folder = m_dir / "Veltrane\\VT Manager";
  ASSERT_EQ(RunSetup("InstVtManger.exe", folder), 0u);
  std::string exe = folder + "\\Manager.exe";
  EXPECT_TRUE(Exists(exe));
  EXPECT_EQ(ListValue("VtManager", "DisplayName"), "VT Manager");
  EXPECT_EQ(ListValue("VtManager", "DisplayVersion"), "1.0.0.3");  // the program's own version
  EXPECT_EQ(ListValue("VtManager", "Publisher"), "Veltrane");
  EXPECT_EQ(ListValue("VtManager", "DisplayIcon"), folder + "\\Manager.exe,0");
  EXPECT_TRUE(Exists(CommonStartMenu() + "VT Manager\\VT Manager.lnk"));
  EXPECT_TRUE(Exists(CommonStartMenu() + "VT Manager\\Uninstall VT Manager.lnk"));
  const Snapshot installed = Files(folder);

  std::string others = m_dir / "Tools";  // somebody else's folder
  ASSERT_TRUE(CreateDirectoryA(others.c_str(), nullptr));
  ASSERT_TRUE(WriteFileText(others + "\\theirs.txt", "not ours"));
  std::string windowsFolder = "C:\\windows\\VT Manager";
  std::string damaged = DamagedCopy(m_dir.path());
  ASSERT_FALSE(damaged.empty());

  // What holds the condition while the program runs.
  using Hold = std::shared_ptr<void>;
  auto nothing = [] { return Hold(); };
  auto runningCopy = [&] {
    auto manager = std::make_shared<wintest::Process>();
    EXPECT_TRUE(manager->Start(exe, "", folder));
    EXPECT_NE(
        wintest::WaitForTopWindow(manager->pid(), "", "VT-MANAGER  >  BACKGROUND IMAGE", 30000),
        nullptr);
    return Hold(manager.get(), [manager](void*) {
      for (HWND w : wintest::TopWindows(manager->pid())) PostMessageA(w, WM_CLOSE, 0, 0);
      if (!manager->Wait(30000)) manager->Kill();
    });
  };
  auto lockedFile = [&] {
    HANDLE f = CreateFileA(exe.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(f, INVALID_HANDLE_VALUE);
    return Hold(f, [](void* h) { CloseHandle(h); });
  };
  struct Case {
    const char* what;
    std::function<Hold()> hold;
    std::string program, args;
    DWORD exitCode;
  } cases[] = {
      {"a running copy", runningCopy, Medium("Files/InstVtManger.exe"), "/S /D=" + folder, 3},
      {"a file locked by another program", lockedFile, Medium("Files/InstVtManger.exe"),
       "/S /D=" + folder, 3},
      {"the root of a drive", nothing, Medium("Files/InstVtManger.exe"), "/S /D=C:\\", 4},
      {"a folder of Windows", nothing, Medium("Files/InstVtManger.exe"), "/S /D=" + windowsFolder,
       4},
      {"a folder with files of others", nothing, Medium("Files/InstVtManger.exe"),
       "/S /D=" + others, 4},
      {"a damaged setup", nothing, damaged, "/S /D=" + folder, 2},
      {"an older version", nothing, Built("medium-test/InstVtManger.exe"), "/S /D=" + folder, 5},
      {"the uninstaller while a copy runs", runningCopy, folder + "\\Uninstall.exe",
       "/S _?=" + folder, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      Hold held = c.hold();
      EXPECT_EQ(RunProgram(c.program, c.args), c.exitCode);
    }
    EXPECT_EQ(Files(folder), installed);
    EXPECT_EQ(ListValue("VtManager", "DisplayVersion"), "1.0.0.3");
    EXPECT_EQ(ListValue("VtManager", "InstallLocation"), folder);
    EXPECT_EQ(Names(Files(others)), std::vector<std::string>{"theirs.txt"});
    EXPECT_FALSE(Exists("C:\\Manager.exe"));
    EXPECT_FALSE(Exists(windowsFolder));
  }

  // Over itself: the program is replaced (a mark appended to it goes), and
  // the uninstaller's shortcut of an install in another language goes.
  ASSERT_TRUE(PutKoreanUninstallLink());
  HANDLE f = CreateFileA(exe.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  WriteFile(f, "not replaced yet", 16, &n, nullptr);
  CloseHandle(f);
  ASSERT_EQ(RunSetup("InstVtManger.exe", folder), 0u);
  EXPECT_EQ(Files(folder).at("Manager.exe").first, installed.at("Manager.exe").first);
  EXPECT_FALSE(ExistsW(KoreanUninstallLink()));
  EXPECT_TRUE(Exists(CommonStartMenu() + "VT Manager\\Uninstall VT Manager.lnk"));

  // A file another program keeps open for reading and writing (it can be
  // written, not removed): the uninstall removes it at the next restart, and
  // until then its entry and the uninstaller stay.
  {
    HANDLE held = CreateFileA(exe.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(RunUninstaller(folder), 3010u);
    CloseHandle(held);
  }
  EXPECT_EQ(Names(Files(folder)),
            (std::vector<std::string>{"Manager.exe", "Uninstall.exe", "Uninstall.lst"}));
  EXPECT_EQ(ListValue("VtManager", "DisplayVersion"), "1.0.0.3");
  EXPECT_TRUE(TakeBackRemovalAtRestart(exe)) << "no removal at the next restart for " << exe;

  // The uninstaller's own exit code; what is left is itself (it runs).
  EXPECT_EQ(RunUninstaller(folder), 0u);
  EXPECT_EQ(Names(Files(folder)), std::vector<std::string>{"Uninstall.exe"});
  EXPECT_TRUE(ListValue("VtManager", "DisplayName").empty());
  EXPECT_FALSE(Exists(CommonStartMenu() + "VT Manager"));
}

// An upgrade from an older version that shipped more files; the user keeps
// files of their own inside the install folder. Installed by a Korean user,
// uninstalled by an English one.
TEST_F(MediumTest, UpgradeDropsOldFilesAndTheUninstallLeavesTheUsersOwn) {
  std::string folder = m_dir / "VT Manager";
  ASSERT_EQ(RunProgram(Built("medium-test/InstVtManger.exe"), "/S /D=" + folder), 0u);
  EXPECT_EQ(ListValue("VtManager", "DisplayVersion"), "1.0.0.2");
  ASSERT_TRUE(Exists(folder + "\\Readme.txt"));
  ASSERT_TRUE(Exists(folder + "\\extras\\sample.txt"));
  ASSERT_TRUE(WriteFileText(folder + "\\notes.txt", "mine"));
  ASSERT_TRUE(WriteFileText(folder + "\\extras\\mine.txt", "mine too"));

  ASSERT_EQ(RunSetup("InstVtManger.exe", folder), 0u);
  EXPECT_EQ(ListValue("VtManager", "DisplayVersion"), "1.0.0.3");
  EXPECT_EQ(Names(Files(folder)),
            (std::vector<std::string>{"Manager.exe", "Uninstall.exe", "Uninstall.lst",
                                      "extras\\mine.txt", "notes.txt"}));

  std::string links = CommonStartMenu() + "VT Manager";
  ASSERT_TRUE(PutKoreanUninstallLink());
  EXPECT_EQ(RunUninstaller(folder), 0u);
  EXPECT_EQ(Names(Files(folder)),
            (std::vector<std::string>{"Uninstall.exe", "extras\\mine.txt", "notes.txt"}));
  EXPECT_FALSE(Exists(links)) << Names(Files(links)).size() << " shortcut(s) left";
  EXPECT_TRUE(ListValue("VtManager", "DisplayName").empty());
}

TEST_F(MediumTest, EncoderInstallsWithItsOwnPairWhichConverts) {
  std::string folder = m_dir / "Zephra Encoder";
  ASSERT_EQ(RunSetup("InstZephraEnc.exe", folder), 0u);
  for (const char* f :
       {"ZephraEncoder.exe", "LANG_ENU.DLL", "LANG_KOR.DLL", "copying_ENU.txt", "copying_KOR.txt",
        "bin\\mplayer.exe", "bin\\mencoder.exe", "bin\\avcodec-59.dll", "bin\\libmp3lame-0.dll",
        "bin\\licenses\\SOURCES.txt", "bin\\licenses\\ffmpeg\\COPYING.LGPLv2.1"})
    EXPECT_TRUE(Exists(folder + "\\" + f)) << f;
  EXPECT_EQ(ListValue("ZephraEncoder", "DisplayVersion"), "1.0.0.1");

  // The installed bin\ converts a clip, as the Encoder runs it.
  std::string clip = m_dir / "clip.avi";
  ASSERT_TRUE(CopyFileA(testpaths::Fixture("media/nosound.avi").c_str(), clip.c_str(), FALSE));
  wintest::RunResult r;
  ASSERT_TRUE(wintest::RunCapture(
      folder + "\\bin\\mencoder.exe",
      "\"" + clip + "\" -o \"" + m_dir / "VT_clip.avi.avi" +
          "\" -ofps 25.000 -ovc xvid -xvidencopts max_key_interval=120:bitrate=1000:threads=2"
          " -ffourcc XVID -oac mp3lame -lameopts br=128",
      &r, 120000));
  EXPECT_EQ(r.exitCode, 0u) << r.output;
  EXPECT_TRUE(Exists(m_dir / "VT_clip.avi.avi"));

  // A running bin\mplayer.exe (not the program itself): the setup over it
  // replaces nothing and fails.
  Snapshot installed = Files(folder);
  {
    Suspended player(folder + "\\bin\\mplayer.exe");
    ASSERT_TRUE(player.started());
    EXPECT_EQ(RunSetup("InstZephraEnc.exe", folder), 3u);
  }
  EXPECT_EQ(Files(folder), installed);
  Uninstall("ZephraEncoder", folder);
}

// What Windows reads from each program before it runs it: a manifest with
// the common controls 6, the Windows versions it was tested on, the rights it
// asks for and its DPI behaviour, and a version resource.
TEST(ShippedPrograms, CarryAManifestAndAVersion) {
  struct Program {
    std::string file;
    const char* product;
    const char* level;
  } programs[] = {
      {Built("medium-stage/manager/Manager.exe"), "VT Manager", "asInvoker"},
      {Built("medium-stage/zephra/ZephraEncoder.exe"), "Zephra Encoder", "asInvoker"},
      {Built("medium-stage/zephra/bin/mplayer.exe"), "Zephra Encoder", "asInvoker"},
      {Built("medium-stage/zephra/bin/mencoder.exe"), "Zephra Encoder", "asInvoker"},
      {Medium("VT_Installer.exe"), "VT Installer", "requireAdministrator"},
      {Medium("Files/InstVtManger.exe"), "VT Manager", "requireAdministrator"},
      {Medium("Files/InstZephraEnc.exe"), "Zephra Encoder", "requireAdministrator"},
  };
  for (const Program& p : programs) {
    SCOPED_TRACE(p.file);
    HMODULE module = LoadLibraryExA(p.file.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    std::string manifest;
    if (HRSRC res = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24)))
      manifest.assign(static_cast<const char*>(LockResource(LoadResource(module, res))),
                      SizeofResource(module, res));
    FreeLibrary(module);
    for (std::string expected :
         {std::string("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
          std::string("<requestedExecutionLevel level=\"") + p.level + "\"",
          std::string("{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"),   // Windows 7
          std::string("{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"),   // 8
          std::string("{1f676c76-80e1-4239-95bb-83d0f6d0da78}"),   // 8.1
          std::string("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}")})  // 10 and 11
      EXPECT_NE(manifest.find(expected), std::string::npos) << expected << " in\n" << manifest;
    // The setups are DPI-aware NSIS wizards; our programs are not (see
    // program.manifest.in) and have their GDI drawing scaled.
    if (p.file.find("Inst") == std::string::npos) {
      EXPECT_NE(manifest.find("WindowsSettings\">false</dpiAware>"), std::string::npos) << manifest;
      EXPECT_NE(manifest.find("WindowsSettings\">true</gdiScaling>"), std::string::npos)
          << manifest;
    }

    DWORD handle = 0;
    std::vector<char> info(GetFileVersionInfoSizeA(p.file.c_str(), &handle));
    ASSERT_FALSE(info.empty());
    ASSERT_TRUE(
        GetFileVersionInfoA(p.file.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
    WORD* translation = nullptr;
    UINT size = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &size));
    ASSERT_GE(size, 4u);
    char block[64];
    std::snprintf(block, sizeof block, "\\StringFileInfo\\%04x%04x\\", translation[0],
                  translation[1]);
    auto value = [&](const char* name) {
      char* text = nullptr;
      UINT length = 0;
      std::string path = block + std::string(name);
      if (!VerQueryValueA(info.data(), path.c_str(), reinterpret_cast<void**>(&text), &length))
        return std::string();
      return std::string(text);
    };
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    char version[32];
    std::snprintf(version, sizeof version, "%u.%u.%u.%u", HIWORD(fixed->dwFileVersionMS),
                  LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                  LOWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(value("CompanyName"), "Veltrane");
    EXPECT_EQ(value("ProductName"), p.product);
    EXPECT_EQ(value("FileVersion"), version);
  }
}

std::string Hex(HWND w) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(w)));
  return text;
}

// The text of a window of another process.
std::string Text(HWND w) {
  char text[256] = {};
  SendMessageTimeoutA(w, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                      5000, nullptr);
  return text;
}

// The launcher at the medium's root and one of its buttons; the wizard that
// comes up driven Next, Next, Install, up to its last page. Finish is left to
// the test ("Run" checked).
class WizardTest : public MediumTest {
 protected:
  void TearDown() override {
    if (m_launcher.pid() == 0) return;
    PostMessageA(m_dialog, WM_CLOSE, 0, 0);
    m_launcher.Wait(10000);
  }

  // The wizard's Finish button, or nullptr (the failure reported). `pages`:
  // the texts of the button that leads on from each page.
  HWND InstallFromLauncher(int button, const char* caption,
                           std::initializer_list<const char*> pages) {
    if (!m_launcher.Start(Medium("VT_Installer.exe"), "", Medium(""))) return nullptr;
    m_dialog = wintest::WaitForTopWindow(m_launcher.pid(), "#32770", "VT Installer", 30000);
    EXPECT_NE(m_dialog, nullptr);
    if (m_dialog == nullptr) return nullptr;
    PostMessageA(GetDlgItem(m_dialog, button), BM_CLICK, 0, 0);

    HWND wizard = nullptr;
    EXPECT_TRUE(wintest::WaitUntil(
        [&] { return (wizard = FindWindowA("#32770", caption)) != nullptr; }, 30000))
        << caption;
    if (wizard == nullptr) return nullptr;
    HWND next = GetDlgItem(wizard, 1);
    for (const char* expected : pages) {
      if (!wintest::WaitUntil([&] { return Text(next) == expected && IsWindowEnabled(next); },
                              30000)) {
        ADD_FAILURE() << "waiting for " << expected << ", the button says " << Text(next);
        return nullptr;
      }
      PostMessageA(next, BM_CLICK, 0, 0);
      Sleep(300);
    }
    if (!wintest::WaitUntil([&] { return Text(next) == "&Finish"; }, 60000)) {
      ADD_FAILURE() << "no Finish, the button says " << Text(next);
      return nullptr;
    }
    return next;
  }

  wintest::Process m_launcher;
  HWND m_dialog = nullptr;
};

// The visible top-level window of the program started from the file
// `program` with that class (nullptr: any) and title. Other tests run the
// same programs from their build folders, with the same titles, beside this one.
HWND WaitForWindowOf(const std::string& program, const char* cls, const char* title) {
  HWND found = nullptr;
  wintest::WaitUntil(
      [&] {
        for (HWND w = nullptr; (w = FindWindowExA(nullptr, w, cls, title)) != nullptr;)
          if (IsWindowVisible(w) && wintest::IsOfProgram(w, program)) return found = w, true;
        return false;
      },
      30000);
  EXPECT_NE(found, nullptr) << title << " of " << program;
  return found;
}

// A dialog box of the program of `main` other than `main` (its about box,
// its summary), waited for; nullptr when none came.
HWND DialogBeside(HWND main, DWORD timeoutMs) {
  DWORD pid = 0;
  GetWindowThreadProcessId(main, &pid);
  HWND box = nullptr;
  wintest::WaitUntil(
      [&] {
        for (HWND w : wintest::TopWindows(pid))
          if (w != main && IsWindowVisible(w) && wintest::ClassName(w) == "#32770") box = w;
        return box != nullptr;
      },
      timeoutMs);
  return box;
}

// The process that started process `pid`, 0 when unknown.
DWORD ParentOf(DWORD pid) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  DWORD parent = 0;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
    if (entry.th32ProcessID == pid) parent = entry.th32ParentProcessID;
  CloseHandle(snapshot);
  return parent;
}

// The file of the module `name` (e.g. "comctl32.dll") loaded in process `pid`.
std::string ModuleOf(DWORD pid, const char* name) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
  if (snapshot == INVALID_HANDLE_VALUE) return {};
  MODULEENTRY32 entry{};
  entry.dwSize = sizeof entry;
  std::string path;
  for (BOOL more = Module32First(snapshot, &entry); more; more = Module32Next(snapshot, &entry))
    if (_stricmp(entry.szModule, name) == 0) path = entry.szExePath;
  CloseHandle(snapshot);
  return path;
}

// Waits for the process of `w` to end.
void WaitForEnd(HWND w) {
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return;
  EXPECT_EQ(WaitForSingleObject(process, 30000), WAIT_OBJECT_0);
  CloseHandle(process);
}

// As a user would: "Install VT Manager", the wizard, Finish with "Run" left
// checked; the installed Manager comes up, its shortcut and list entry are there.
// The shell starts it, not the setup (whose administrator token it would
// have on Windows).
TEST_F(WizardTest, ManagerFromTheLauncherThroughTheWizard) {
  HWND finish =
      InstallFromLauncher(IDC_BT_INSTVTM, "VT Manager Setup", {"&Next >", "&Next >", "&Install"});
  ASSERT_NE(finish, nullptr);
  std::string folder = "C:\\Program Files\\Veltrane\\VT Manager";
  EXPECT_EQ(ListValue("VtManager", "InstallLocation"), folder);
  EXPECT_TRUE(Exists(CommonStartMenu() + "VT Manager\\VT Manager.lnk"));
  DWORD setup = 0;
  GetWindowThreadProcessId(finish, &setup);
  PostMessageA(finish, BM_CLICK, 0, 0);

  HWND manager =
      WaitForWindowOf(folder + "\\Manager.exe", nullptr, "VT-MANAGER  >  BACKGROUND IMAGE");
  ASSERT_NE(manager, nullptr);
  DWORD pid = 0;
  GetWindowThreadProcessId(manager, &pid);
  EXPECT_NE(ParentOf(pid), setup);
  EXPECT_NE(ParentOf(pid), 0u);
  // Its manifest at work: the common controls of version 6 (side by side).
  std::string controls = ModuleOf(pid, "comctl32.dll");
  for (char& c : controls) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(controls.find("common-controls_6595b64144ccf1df_6.0"), std::string::npos) << controls;
  PostMessageA(manager, WM_CLOSE, 0, 0);
  WaitForEnd(manager);
  Uninstall("VtManager", folder);
  EXPECT_FALSE(Exists("C:\\Program Files\\Veltrane"));
}

// The wizard's folder page: a drive's root is refused with the reason, a
// folder of somebody else's files is taken only when the user says so; the
// page stays, and nothing is written.
TEST_F(WizardTest, TheFolderPageRefusesARootAndAsksBeforeAFolderOfOthers) {
  std::string others = m_dir / "Tools";
  ASSERT_TRUE(CreateDirectoryA(others.c_str(), nullptr));
  ASSERT_TRUE(WriteFileText(others + "\\theirs.txt", "not ours"));
  wintest::Process setup;
  ASSERT_TRUE(setup.Start(Medium("Files/InstVtManger.exe")));
  HWND wizard = wintest::WaitForTopWindow(setup.pid(), "#32770", "VT Manager Setup", 30000);
  ASSERT_NE(wizard, nullptr);
  HWND next = GetDlgItem(wizard, 1);
  for (const char* expected : {"&Next >", "&Next >"}) {
    ASSERT_TRUE(
        wintest::WaitUntil([&] { return Text(next) == expected && IsWindowEnabled(next); }, 30000));
    PostMessageA(next, BM_CLICK, 0, 0);
    Sleep(300);
  }
  ASSERT_TRUE(wintest::WaitUntil([&] { return Text(next) == "&Install"; }, 30000)) << Text(next);
  HWND folder = wintest::FindControl(wizard, 1019);  // the folder's edit box
  ASSERT_NE(folder, nullptr);

  struct Case {
    std::string folder;
    const char* says;
    int answer;
  } cases[] = {
      {"C:\\", "It is the root of a drive or a folder of Windows", IDOK},
      {others, "already holds files of others, such as\r\n\r\ntheirs.txt", IDNO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    SendMessageTimeoutA(folder, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.folder.c_str()),
                        SMTO_ABORTIFHUNG, 5000, nullptr);
    PostMessageA(next, BM_CLICK, 0, 0);
    HWND box = nullptr;
    ASSERT_TRUE(wintest::WaitUntil(
        [&] {
          for (HWND w : wintest::TopWindows(setup.pid()))
            if (w != wizard && IsWindowVisible(w) && wintest::ClassName(w) == "#32770") box = w;
          return box != nullptr;
        },
        30000));
    EXPECT_NE(Text(GetDlgItem(box, 0xFFFF)).find(c.says), std::string::npos)
        << Text(GetDlgItem(box, 0xFFFF));
    PostMessageA(GetDlgItem(box, c.answer), BM_CLICK, 0, 0);
    EXPECT_TRUE(wintest::WaitUntil([&] { return !IsWindow(box); }, 30000));
    Sleep(500);
    EXPECT_EQ(Text(next), "&Install");  // still the folder page
  }
  EXPECT_EQ(Names(Files(others)), std::vector<std::string>{"theirs.txt"});
  EXPECT_FALSE(Exists("C:\\Manager.exe"));
  setup.Kill();
  EXPECT_TRUE(ListValue("VtManager", "DisplayName").empty());
}

// The Encoder the same way, on its first start on this PC: its about box
// shows the installed licence text; closed, an MP4 clip dropped on the window
// is converted by the installed bin\ from a click.
TEST_F(WizardTest, EncoderFromTheLauncherConvertsADroppedClip) {
  RegDeleteTreeA(HKEY_CURRENT_USER, kEncoderKey);  // never started here
  HWND finish = InstallFromLauncher(IDC_BT_INSTZENC, "Zephra Encoder Setup",
                                    {"&Next >", "I &Agree", "&Next >", "&Install"});  // its licence
  ASSERT_NE(finish, nullptr);
  std::string folder = "C:\\Program Files\\Veltrane\\Zephra Encoder";
  std::string program = folder + "\\ZephraEncoder.exe";
  PostMessageA(finish, BM_CLICK, 0, 0);

  HWND main = WaitForWindowOf(program, "#32770", "Zephra Encoder 1.0.0.1");
  ASSERT_NE(main, nullptr);
  HWND about = DialogBeside(main, 30000);
  ASSERT_NE(about, nullptr);
  EXPECT_NE(
      Text(GetDlgItem(about, IDC_LICENCE)).find("Zephra Encoder\r\nEnd-User Licence Agreement"),
      std::string::npos)
      << Text(GetDlgItem(about, IDC_LICENCE));
  PostMessageA(GetDlgItem(about, IDOK), BM_CLICK, 0, 0);

  std::string clip = m_dir / "clip.mp4";
  ASSERT_TRUE(CopyFileA(testpaths::Fixture("video/clip.mp4").c_str(), clip.c_str(), FALSE));
  wintest::RunResult r;
  ASSERT_TRUE(wintest::RunCapture(wintest::ExeDir() + "windriver.exe",
                                  "drop " + Hex(main) + " \"" + clip + "\"", &r, 30000));
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  HWND list = wintest::FindControl(main, IDC_FILE_LIST);
  ASSERT_TRUE(
      wintest::WaitUntil([&] { return SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) == 1; }, 30000));
  HWND convert = wintest::FindControl(main, IDC_CONVERT);
  PostMessageA(convert, BM_CLICK, 0, 0);

  HWND box = DialogBeside(main, 120000);
  ASSERT_NE(box, nullptr) << Text(wintest::FindControl(main, IDC_LOG));
  EXPECT_EQ(Text(wintest::FindControl(main, IDC_LOG)),
            "\nclip.mp4 file converting...OK.\n\n1 file(s) converted.\n");
  PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  WIN32_FILE_ATTRIBUTE_DATA out{};
  ASSERT_TRUE(
      GetFileAttributesExA((m_dir / "VT_clip.mp4.avi").c_str(), GetFileExInfoStandard, &out));
  EXPECT_GT(out.nFileSizeLow, 10000u);

  ASSERT_TRUE(wintest::WaitUntil([&] { return Text(convert) == "Exit"; }, 30000)) << Text(convert);
  PostMessageA(convert, BM_CLICK, 0, 0);
  WaitForEnd(main);
  Uninstall("ZephraEncoder", folder);
  RegDeleteTreeA(HKEY_CURRENT_USER, kEncoderKey);
}

// On a Korean system the wizard speaks Korean (its buttons' texts; the
// screenshot shows the Hangul font) and shows the Korean licence; ended
// there, it leaves nothing.
TEST_F(MediumTest, TheWizardSpeaksKoreanOnAKoreanSystem) {
  // Wine takes a program's locale from the Unix environment it starts in.
  std::string setupPath = Medium("Files\\InstZephraEnc.exe");
  ASSERT_TRUE(unixrun::StartShell("LC_ALL=ko_KR.UTF-8 exec wine \"$0\" >/dev/null 2>&1",
                                  {unixrun::Widen(unixrun::UnixPath(unixrun::Widen(setupPath)))}));
  HWND wizard = nullptr;
  ASSERT_TRUE(wintest::WaitUntil(
      [&] {
        wizard = nullptr;
        EnumWindows(
            [](HWND w, LPARAM p) {
              // "Zephra Encoder 설치": the wizard's Korean caption (the
              // Encoder itself may run beside this test, as "Zephra Encoder 1.0.0.1").
              wchar_t title[128] = {};
              GetWindowTextW(w, title, 128);
              if (std::wstring(title) != L"Zephra Encoder \uC124\uCE58" || !IsWindowVisible(w))
                return TRUE;
              *reinterpret_cast<HWND*>(p) = w;
              return FALSE;
            },
            reinterpret_cast<LPARAM>(&wizard));
        return wizard != nullptr;
      },
      30000));
  DWORD pid = 0;
  GetWindowThreadProcessId(wizard, &pid);
  HWND next = GetDlgItem(wizard, 1);
  ASSERT_TRUE(
      wintest::WaitUntil([&] { return IsWindowVisible(next) && !Text(next).empty(); }, 30000));
  wchar_t text[64] = {};
  GetWindowTextW(next, text, 64);
  EXPECT_EQ(std::wstring(text), L"\uB2E4\uC74C >");  // 다음 >
  SetWindowPos(wizard, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  auto screenshot = [&](const std::string& name) {
    wintest::RunResult shot;
    wintest::RunCapture(
        wintest::ExeDir() + "windriver.exe",
        "screenshot " + Hex(wizard) + " \"" +
            wintest::FromUnixPath(std::string(VT_SOURCE_DIR) + "/build/screenshots/" + name) + "\"",
        &shot, 30000);
  };
  screenshot("setup-korean.png");

  // The licence page: the Korean text that ships beside the program.
  PostMessageW(next, BM_CLICK, 0, 0);
  std::wstring licence;
  EXPECT_TRUE(wintest::WaitUntil(
      [&] {
        HWND page = FindWindowExW(wizard, nullptr, L"#32770", nullptr);
        HWND edit = page ? GetDlgItem(page, 1000) : nullptr;
        wchar_t buffer[512] = {};
        if (edit)
          SendMessageTimeoutW(edit, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buffer),
                              SMTO_ABORTIFHUNG, 5000, nullptr);
        licence = buffer;
        return !licence.empty();
      },
      30000));
  EXPECT_NE(licence.find(L"\uCD5C\uC885 \uC0AC\uC6A9\uC790 \uC0AC\uC6A9\uAD8C \uACC4\uC57D"),
            std::wstring::npos)  // 최종 사용자 사용권 계약
      << unixrun::Narrow(licence);
  screenshot("setup-korean-licence.png");
  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
  ASSERT_NE(process, nullptr);
  TerminateProcess(process, 1);
  WaitForSingleObject(process, 10000);
  CloseHandle(process);
  EXPECT_TRUE(ListValue("ZephraEncoder", "DisplayName").empty());
}

}  // namespace
