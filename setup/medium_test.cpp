// The setups of the installation medium under Wine, run as an administrator
// would: silent installs into a chosen folder with their exit codes, the
// installed programs working, an install over an installed copy, a running
// copy left alone, and uninstalls that leave nothing of the setup behind.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "encoder/res/resource.h"
#include "installer/res/resource.h"
#include "tests/support/testpaths.h"
#include "tests/support/unixrun.h"
#include "tests/support/wintest.h"

namespace {

const char kEncoderKey[] = "Software\\Veltrane\\ZephraEncoder";  // the Encoder's own settings
const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

std::string Medium(const std::string& name) { return testpaths::Native(std::string(VT_MEDIUM_DIR) + "/" + name); }

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string ListValue(const std::string& key, const char* name) {
  char value[1024] = {};
  DWORD size = sizeof value;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, (kUninstallKey + key).c_str(), name, RRF_RT_REG_SZ,
                   nullptr, value, &size) != ERROR_SUCCESS)
    return {};
  return value;
}

std::string CommonStartMenu() {
  char path[MAX_PATH] = {};
  GetEnvironmentVariableA("ProgramData", path, MAX_PATH);
  return std::string(path) + "\\Microsoft\\Windows\\Start Menu\\Programs\\Veltrane\\";
}

// A silent setup run: its exit code, or 99 when it did not end in time.
DWORD RunSetup(const std::string& setup, const std::string& folder) {
  wintest::RunResult r;
  if (!wintest::RunCapture(Medium("Files/" + setup), "/S /D=" + folder, &r, 120000)) return 99;
  return r.exitCode;
}

// The quiet uninstall as the list entry names it; it hands over to a copy of
// itself and ends, so the result is waited for.
void Uninstall(const std::string& key, const std::string& folder) {
  std::string quiet = ListValue(key, "QuietUninstallString");
  ASSERT_EQ(quiet, "\"" + folder + "\\Uninstall.exe\" /S");
  wintest::RunResult r;
  ASSERT_TRUE(wintest::RunCapture(folder + "\\Uninstall.exe", "/S", &r, 60000));
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_TRUE(wintest::WaitUntil([&] { return !Exists(folder) && ListValue(key, "DisplayName").empty(); }, 60000))
      << folder;
}

class MediumTest : public ::testing::Test {
 protected:
  wintest::TempDir m_dir;
};

TEST_F(MediumTest, ManagerInstallsRunsInstallsOverItselfAndUninstallsCleanly) {
  std::string folder = m_dir / "Veltrane\\VT Manager";
  ASSERT_EQ(RunSetup("InstVtManger.exe", folder), 0u);
  EXPECT_TRUE(Exists(folder + "\\Manager.exe"));
  EXPECT_EQ(ListValue("VtManager", "DisplayName"), "VT Manager");
  EXPECT_EQ(ListValue("VtManager", "DisplayVersion"), "1.0.0.3");  // the program's own version
  EXPECT_EQ(ListValue("VtManager", "Publisher"), "Veltrane");
  EXPECT_EQ(ListValue("VtManager", "DisplayIcon"), folder + "\\Manager.exe,0");
  EXPECT_TRUE(Exists(CommonStartMenu() + "VT Manager\\VT Manager.lnk"));

  // A mark appended to the installed program (it still runs): a setup that
  // replaces the file takes the mark away.
  std::string exe = folder + "\\Manager.exe";
  auto size = [&] {
    WIN32_FILE_ATTRIBUTE_DATA d{};
    GetFileAttributesExA(exe.c_str(), GetFileExInfoStandard, &d);
    return d.nFileSizeLow;
  };
  DWORD installed = size();
  HANDLE f = CreateFileA(exe.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  WriteFile(f, "not replaced yet", 16, &n, nullptr);
  CloseHandle(f);

  // The installed program starts (its main window comes up).
  wintest::Process manager;
  ASSERT_TRUE(manager.Start(exe, "", folder));
  HWND main = wintest::WaitForTopWindow(manager.pid(), "", "VT-MANAGER  >  BACKGROUND IMAGE", 30000);
  ASSERT_NE(main, nullptr);

  // While it runs, a setup over it replaces nothing: the silent answer to
  // "close it" is Cancel, and the setup fails.
  EXPECT_NE(RunSetup("InstVtManger.exe", folder), 0u);
  EXPECT_EQ(size(), installed + 16);
  PostMessageA(main, WM_CLOSE, 0, 0);
  ASSERT_TRUE(manager.Wait(30000));

  // Closed, it is replaced by a second install over the first.
  ASSERT_EQ(RunSetup("InstVtManger.exe", folder), 0u);
  EXPECT_EQ(size(), installed);

  // A file of the user's beside the program stays; everything of the setup goes.
  std::string mine = m_dir / "Veltrane\\notes.txt";
  f = CreateFileA(mine.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  CloseHandle(f);
  Uninstall("VtManager", folder);
  EXPECT_FALSE(Exists(CommonStartMenu() + "VT Manager"));
  EXPECT_TRUE(Exists(mine));
}

TEST_F(MediumTest, EncoderInstallsWithItsOwnPairWhichConverts) {
  std::string folder = m_dir / "Zephra Encoder";
  ASSERT_EQ(RunSetup("InstZephraEnc.exe", folder), 0u);
  for (const char* f : {"ZephraEncoder.exe", "LANG_ENU.DLL", "LANG_KOR.DLL", "copying_ENU.txt", "copying_KOR.txt",
                        "bin\\mplayer.exe", "bin\\mencoder.exe", "bin\\avcodec-59.dll", "bin\\libmp3lame-0.dll",
                        "bin\\licenses\\SOURCES.txt", "bin\\licenses\\ffmpeg\\COPYING.LGPLv2.1"})
    EXPECT_TRUE(Exists(folder + "\\" + f)) << f;
  EXPECT_EQ(ListValue("ZephraEncoder", "DisplayVersion"), "1.0.0.1");

  // The installed bin\ converts a clip, as the Encoder runs it.
  std::string clip = m_dir / "clip.avi";
  ASSERT_TRUE(CopyFileA(testpaths::Fixture("media/nosound.avi").c_str(), clip.c_str(), FALSE));
  wintest::RunResult r;
  ASSERT_TRUE(wintest::RunCapture(folder + "\\bin\\mencoder.exe",
                                  "\"" + clip + "\" -o \"" + m_dir / "VT_clip.avi.avi" +
                                      "\" -ofps 25.000 -ovc xvid -xvidencopts max_key_interval=120:bitrate=1000:threads=2"
                                      " -ffourcc XVID -oac mp3lame -lameopts br=128",
                                  &r, 120000));
  EXPECT_EQ(r.exitCode, 0u) << r.output;
  EXPECT_TRUE(Exists(m_dir / "VT_clip.avi.avi"));
  Uninstall("ZephraEncoder", folder);
}


std::string Hex(HWND w) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(w)));
  return text;
}

// The text of a window of another process.
std::string Text(HWND w) {
  char text[256] = {};
  SendMessageTimeoutA(w, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, nullptr);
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
  HWND InstallFromLauncher(int button, const char* caption, std::initializer_list<const char*> pages) {
    if (!m_launcher.Start(Medium("VT_Installer.exe"), "", Medium(""))) return nullptr;
    m_dialog = wintest::WaitForTopWindow(m_launcher.pid(), "#32770", "VT Installer", 30000);
    EXPECT_NE(m_dialog, nullptr);
    if (m_dialog == nullptr) return nullptr;
    PostMessageA(GetDlgItem(m_dialog, button), BM_CLICK, 0, 0);

    HWND wizard = nullptr;
    EXPECT_TRUE(wintest::WaitUntil([&] { return (wizard = FindWindowA("#32770", caption)) != nullptr; }, 30000))
        << caption;
    if (wizard == nullptr) return nullptr;
    HWND next = GetDlgItem(wizard, 1);
    for (const char* expected : pages) {
      if (!wintest::WaitUntil([&] { return Text(next) == expected && IsWindowEnabled(next); }, 30000)) {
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
TEST_F(WizardTest, ManagerFromTheLauncherThroughTheWizard) {
  HWND finish = InstallFromLauncher(IDC_BT_INSTVTM, "VT Manager Setup", {"&Next >", "&Next >", "&Install"});
  ASSERT_NE(finish, nullptr);
  std::string folder = "C:\\Program Files\\Veltrane\\VT Manager";
  EXPECT_EQ(ListValue("VtManager", "InstallLocation"), folder);
  EXPECT_TRUE(Exists(CommonStartMenu() + "VT Manager\\VT Manager.lnk"));
  PostMessageA(finish, BM_CLICK, 0, 0);

  HWND manager = WaitForWindowOf(folder + "\\Manager.exe", nullptr, "VT-MANAGER  >  BACKGROUND IMAGE");
  ASSERT_NE(manager, nullptr);
  PostMessageA(manager, WM_CLOSE, 0, 0);
  WaitForEnd(manager);
  Uninstall("VtManager", folder);
  EXPECT_FALSE(Exists("C:\\Program Files\\Veltrane"));
}

// The Encoder the same way, on its first start on this PC: its about box
// shows the installed licence text; closed, a clip dropped on the window is
// converted by the installed bin\ from a click.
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
  EXPECT_NE(Text(GetDlgItem(about, IDC_LICENCE)).find("Zephra Encoder\r\nEnd-User Licence Agreement"), std::string::npos)
      << Text(GetDlgItem(about, IDC_LICENCE));
  PostMessageA(GetDlgItem(about, IDOK), BM_CLICK, 0, 0);

  std::string clip = m_dir / "clip.avi";
  ASSERT_TRUE(CopyFileA(testpaths::Fixture("video/clip.mp4").c_str(), clip.c_str(), FALSE));
  wintest::RunResult r;
  ASSERT_TRUE(wintest::RunCapture(wintest::ExeDir() + "windriver.exe", "drop " + Hex(main) + " \"" + clip + "\"", &r,
                                  30000));
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  HWND list = wintest::FindControl(main, IDC_FILE_LIST);
  ASSERT_TRUE(wintest::WaitUntil([&] { return SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) == 1; }, 30000));
  HWND convert = wintest::FindControl(main, IDC_CONVERT);
  PostMessageA(convert, BM_CLICK, 0, 0);

  HWND box = DialogBeside(main, 120000);
  ASSERT_NE(box, nullptr) << Text(wintest::FindControl(main, IDC_LOG));
  EXPECT_EQ(Text(wintest::FindControl(main, IDC_LOG)), "\nclip.avi file converting...OK.\n\n1 file(s) converted.\n");
  PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  WIN32_FILE_ATTRIBUTE_DATA out{};
  ASSERT_TRUE(GetFileAttributesExA((m_dir / "VT_clip.avi.avi").c_str(), GetFileExInfoStandard, &out));
  EXPECT_GT(out.nFileSizeLow, 10000u);

  ASSERT_TRUE(wintest::WaitUntil([&] { return Text(convert) == "Exit"; }, 30000)) << Text(convert);
  PostMessageA(convert, BM_CLICK, 0, 0);
  WaitForEnd(main);
  Uninstall("ZephraEncoder", folder);
  RegDeleteTreeA(HKEY_CURRENT_USER, kEncoderKey);
}

// On a Korean system the wizard speaks Korean (its buttons' texts; the
// screenshot shows the Hangul font); ended there, it leaves nothing.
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
              if (std::wstring(title) != L"Zephra Encoder \uC124\uCE58" || !IsWindowVisible(w)) return TRUE;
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
  ASSERT_TRUE(wintest::WaitUntil([&] { return IsWindowVisible(next) && !Text(next).empty(); }, 30000));
  wchar_t text[64] = {};
  GetWindowTextW(next, text, 64);
  EXPECT_EQ(std::wstring(text), L"\uB2E4\uC74C >");  // 다음 >
  SetWindowPos(wizard, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  wintest::RunResult shot;
  wintest::RunCapture(wintest::ExeDir() + "windriver.exe",
                      "screenshot " + Hex(wizard) + " \"" +
                          wintest::FromUnixPath(std::string(VT_SOURCE_DIR) + "/build/screenshots/setup-korean.png") + "\"",
                      &shot, 30000);
  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
  ASSERT_NE(process, nullptr);
  TerminateProcess(process, 1);
  WaitForSingleObject(process, 10000);
  CloseHandle(process);
  EXPECT_TRUE(ListValue("ZephraEncoder", "DisplayName").empty());
}

// A damaged setup (one byte changed in its packed data, as a bad disc gives
// it) stops before installing anything, with a failure exit code.
TEST_F(MediumTest, ADamagedSetupInstallsNothing) {
  std::string damaged = m_dir / "InstVtManger.exe";
  ASSERT_TRUE(CopyFileA(Medium("Files/InstVtManger.exe").c_str(), damaged.c_str(), FALSE));
  SetFileAttributesA(damaged.c_str(), FILE_ATTRIBUTE_NORMAL);  // copied from a disc: read-only
  HANDLE f = CreateFileA(damaged.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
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

  std::string folder = m_dir / "VT Manager";
  wintest::RunResult r;
  ASSERT_TRUE(wintest::RunCapture(damaged, "/S /D=" + folder, &r, 60000));
  EXPECT_NE(r.exitCode, 0u);
  EXPECT_FALSE(Exists(folder));
  EXPECT_TRUE(ListValue("VtManager", "DisplayName").empty());
}

}  // namespace
