// The setups of the installation medium under Wine, run as an administrator
// would: silent installs into a chosen folder with their exit codes, the
// installed programs working, an install over an installed copy, a running
// copy left alone, and uninstalls that leave nothing of the setup behind.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/testpaths.h"
#include "tests/support/wintest.h"

namespace {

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

}  // namespace
