// The real Zephra Encoder as a user meets it: the program laid out in a test
// folder with its language libraries, licence texts and bin\ (the bridge to
// the real MPlayer and MEncoder, or stand-ins), on Wine's registry, driven
// from outside. Files come in as from Explorer through the window driver's
// "drop".
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "encoder/engine/command.h"
#include "encoder/res/resource.h"
#include "tests/support/probe.h"
#include "tests/support/soundcard.h"
#include "tests/support/testpaths.h"
#include "tests/support/tones.h"
#include "tests/support/unixrun.h"
#include "tests/support/wintest.h"

using wintest::Process;
using wintest::TempDir;

namespace {

const char kKey[] = "Software\\Veltrane\\ZephraEncoder";
const char kTitle[] = "Zephra Encoder 1.0.0.1";
const DWORD kWait = 30000;

std::wstring TextW(HWND wnd) {
  wchar_t buf[8192] = {};
  SendMessageW(wnd, WM_GETTEXT, 8192, reinterpret_cast<LPARAM>(buf));
  return buf;
}

std::string Hex(HWND wnd) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(wnd)));
  return buf;
}

void SetValue(const char* section, const char* name, const char* value) {
  std::string key = std::string(kKey) + "\\" + section;
  HKEY k;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &k, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                 static_cast<DWORD>(strlen(value) + 1));
  RegCloseKey(k);
}

// Whether `wnd` belongs to a process running the program file `program`.
// The visible main window other than `not_` of any copy of `program` (a
// restart brings up a copy that is not our child). Other tests' encoder
// windows may be on the same desktop at the same time.
HWND MainWindow(const std::string& program, HWND not_ = nullptr) {
  HWND found = nullptr;
  wintest::WaitUntil(
      [&] {
        HWND w = nullptr;
        while ((w = FindWindowExA(nullptr, w, "#32770", kTitle)) != nullptr)
          if (w != not_ && IsWindowVisible(w) && wintest::IsOfProgram(w, program))
            return found = w, true;
        return false;
      },
      kWait);
  return found;
}

// A top-level window of `pid` of class `cls` other than `not_`.
HWND WaitForWindow(DWORD pid, const char* cls, HWND not_ = nullptr) {
  HWND found = nullptr;
  wintest::WaitUntil(
      [&] {
        for (HWND w : wintest::TopWindows(pid))
          if (w != not_ && IsWindowVisible(w) && wintest::ClassName(w) == cls)
            return found = w, true;
        return false;
      },
      kWait);
  return found;
}

HWND Control(HWND top, int id) { return wintest::FindControl(top, id); }

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(tolower(c)); });
  return s;
}

// The Windows processes running a program from `folder` or below it.
std::vector<std::string> ProgramsRunningFrom(const std::string& folder) {
  std::vector<std::string> found;
  std::string prefix = Lower(folder + "\\");
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return {"(no process list)"};
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (!p) continue;
    char image[MAX_PATH * 2] = {};
    DWORD n = sizeof image;
    DWORD code = 0;
    if (QueryFullProcessImageNameA(p, 0, image, &n) && GetExitCodeProcess(p, &code) &&
        code == STILL_ACTIVE && Lower(image).rfind(prefix, 0) == 0)
      found.push_back(image);
    CloseHandle(p);
  }
  CloseHandle(snapshot);
  return found;
}

// The Linux mplayer and mencoder processes (which the bridges start) whose
// arguments name something in `folder`: read from the system's process list.
std::vector<std::string> LinuxPlayersWorkingIn(const std::string& folder) {
  std::string unixFolder = unixrun::UnixPath(std::wstring(folder.begin(), folder.end()));
  std::vector<std::string> found;
  if (unixFolder.empty()) return {"(no Unix path)"};
  WIN32_FIND_DATAA f;
  HANDLE find = FindFirstFileA("Z:\\proc\\*", &f);
  if (find == INVALID_HANDLE_VALUE) return {"(no process list)"};
  do {
    if (!isdigit(static_cast<unsigned char>(f.cFileName[0]))) continue;
    std::string args = wintest::ReadFileText(std::string("Z:\\proc\\") + f.cFileName + "\\cmdline");
    std::string program = args.substr(0, args.find('\0'));
    program = program.substr(program.find_last_of('/') + 1);
    if ((program == "mplayer" || program == "mencoder") &&
        args.find(unixFolder) != std::string::npos) {
      std::replace(args.begin(), args.end(), '\0', ' ');
      found.push_back(args);
    }
  } while (FindNextFileA(find, &f));
  FindClose(find);
  return found;
}

// Nothing the program started from its bin\ folder is left running: no
// mplayer.exe or mencoder.exe (stand-ins or bridges), and no Linux MPlayer or
// MEncoder of a bridge working on the test's files.
void ExpectNoPlayersLeft(const std::string& dir) {
  std::vector<std::string> windows, linux;
  bool none = wintest::WaitUntil(
      [&] {
        windows = ProgramsRunningFrom(dir + "\\bin");
        linux = LinuxPlayersWorkingIn(dir);
        return windows.empty() && linux.empty();
      },
      30000);
  EXPECT_TRUE(none);
  EXPECT_EQ(windows, std::vector<std::string>{});
  EXPECT_EQ(linux, std::vector<std::string>{});
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegDeleteTreeA(HKEY_CURRENT_USER, kKey);
    SetValue("Ver", "Val", "1.0.0.1 ");  // not a first start: no about box
    SetValue("Language", "LCID", "1033");
    for (const char* f : {"LANG_ENU.DLL", "LANG_KOR.DLL", "copying_ENU.txt", "copying_KOR.txt"})
      ASSERT_TRUE(CopyFileA((wintest::ExeDir() + f).c_str(), (dir / f).c_str(), FALSE)) << f;
    program = dir / "ZephraEncoder.exe";
    ASSERT_TRUE(
        CopyFileA((wintest::ExeDir() + "ZephraEncoder.exe").c_str(), program.c_str(), FALSE));
    // MPlayer the bridge; MEncoder the stand-in passing the bridge's output
    // on slowed, so that the percentages come over some seconds on any machine.
    Install("mplayer.exe", "bridge.exe");
    Install("mencoder.exe", "encoder_child.exe");
    Install("relay\\mencoder.exe", "bridge.exe");
  }
  void TearDown() override {
    for (Process* p : {&first, &next})
      if (p->pid() && p->Running()) p->Kill();
    RegDeleteTreeA(HKEY_CURRENT_USER, kKey);
    SetEnvironmentVariableA("VT_PREVIEW_SPEED", nullptr);
  }

  // bin\NAME: a copy of PROGRAM of the test's folder.
  void Install(const std::string& name, const char* program) {
    std::string target = dir / ("bin\\" + name);
    CreateDirectoryA((dir / "bin").c_str(), nullptr);
    CreateDirectoryA(target.substr(0, target.find_last_of('\\')).c_str(), nullptr);
    ASSERT_TRUE(CopyFileA((wintest::ExeDir() + program).c_str(), target.c_str(), FALSE)) << name;
  }

  // bin\ as the build lays it out: our own mplayer.exe and mencoder.exe
  // with FFmpeg's DLLs, no stand-ins.
  void InstallOurPair() {
    ASSERT_TRUE(wintest::RemoveTree(dir / "bin"));
    ASSERT_TRUE(CreateDirectoryA((dir / "bin").c_str(), nullptr));
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((wintest::ExeDir() + "bin\\*.*").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      ASSERT_TRUE(CopyFileA((wintest::ExeDir() + "bin\\" + found.cFileName).c_str(),
                            (dir / ("bin\\" + std::string(found.cFileName))).c_str(), FALSE));
    } while (FindNextFileA(find, &found));
    FindClose(find);
  }

  // Drops `file` on the main window and waits for its entry.
  void Drop(HWND main, const std::string& file) {
    Driver("drop " + Hex(main) + " \"" + file + "\"");
    HWND list = Control(main, IDC_FILE_LIST);
    ASSERT_TRUE(
        wintest::WaitUntil([&] { return SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) > 0; }, kWait));
  }

  // The message box of the program other than `main`.
  HWND Box(HWND main) {
    HWND box = nullptr;
    wintest::WaitUntil(
        [&] {
          for (HWND w : wintest::TopWindows(first.pid()))
            if (w != main && IsWindowVisible(w) && wintest::ClassName(w) == "#32770") box = w;
          return box != nullptr;
        },
        kWait);
    return box;
  }

  void ClickClose(HWND main) {
    PostMessageW(main, WM_COMMAND, MAKEWPARAM(IDC_CLOSE, BN_CLICKED),
                 reinterpret_cast<LPARAM>(Control(main, IDC_CLOSE)));
  }

  HWND Start() {
    if (!first.Start(program, "", dir.path())) return nullptr;
    return MainWindow(program);
  }

  std::string Driver(const std::string& args) {
    wintest::RunResult r;
    EXPECT_TRUE(wintest::RunCapture(wintest::ExeDir() + "windriver.exe", args, &r, kWait)) << args;
    EXPECT_EQ(r.exitCode, 0u) << args << ": " << r.output;
    return r.output;
  }

  TempDir dir;
  std::string program;
  Process first, next;
};

TEST_F(ProgramTest, DroppedClipIsConvertedAndExitEndsTheProgram) {
  HWND main = Start();
  ASSERT_NE(main, nullptr);
  std::string clip = dir / "clip.avi";
  ASSERT_TRUE(CopyFileA(testpaths::Fixture("video/clip.mp4").c_str(), clip.c_str(), FALSE));
  std::string notes = dir / "notes.txt";
  ASSERT_TRUE(CopyFileA((dir / "copying_ENU.txt").c_str(), notes.c_str(), FALSE));

  Driver("drop " + Hex(main) + " \"" + clip + "\" \"" + notes + "\"");
  HWND list = Control(main, IDC_FILE_LIST);
  ASSERT_TRUE(
      wintest::WaitUntil([&] { return SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) > 0; }, kWait));
  // Only the clip, checked (the driver's rows: check state, tab, path).
  std::string rows = Driver("rows " + Hex(main) + " 1000");
  EXPECT_EQ(rows.substr(0, rows.find_first_of("\r\n")), "1\t" + clip);

  PostMessageW(Control(main, IDC_CONVERT), BM_CLICK, 0, 0);
  HWND log = Control(main, IDC_LOG);
  HWND time = Control(main, IDC_TIME);
  std::vector<int> percents;
  HWND box = nullptr;
  ASSERT_TRUE(wintest::WaitUntil(
      [&] {
        std::wstring label = TextW(time);
        if (label.size() == 4 && label.back() == L'%') {
          int p = _wtoi(label.c_str());
          if (percents.empty() || percents.back() != p) percents.push_back(p);
        }
        for (HWND w : wintest::TopWindows(first.pid()))
          if (w != main && IsWindowVisible(w) && wintest::ClassName(w) == "#32770") box = w;
        return box != nullptr;
      },
      240000))
      << "no summary box; log: " << wintest::WindowText(log);
  EXPECT_EQ(TextW(log), L"\nclip.avi file converting...OK.\n\n1 file(s) converted.\n");
  EXPECT_EQ(TextW(GetDlgItem(box, 0xFFFF)), L"\n1 file(s) converted.\n");
  ASSERT_GE(percents.size(), 2u);
  for (size_t i = 1; i < percents.size(); ++i) EXPECT_GT(percents[i], percents[i - 1]);

  WIN32_FILE_ATTRIBUTE_DATA out{};
  ASSERT_TRUE(GetFileAttributesExA((dir / "VT_clip.avi.avi").c_str(), GetFileExInfoStandard, &out));
  EXPECT_GT(out.nFileSizeLow, 10000u);
  EXPECT_EQ(GetFileAttributesA((dir / "VT_notes.txt.avi").c_str()), INVALID_FILE_ATTRIBUTES);

  PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  ASSERT_TRUE(
      wintest::WaitUntil([&] { return TextW(Control(main, IDC_CONVERT)) == L"Exit"; }, kWait))
      << wintest::WindowText(Control(main, IDC_CONVERT));
  PostMessageW(Control(main, IDC_CONVERT), BM_CLICK, 0, 0);
  ASSERT_TRUE(first.Wait(kWait));
  EXPECT_EQ(first.ExitCode(), 0u);
}

// Our own pair in bin\: a Korean clip with its SAMI file, in a folder with
// a blank and a full stop, converted from a click; an unreadable file beside
// it is called unsupported.
TEST_F(ProgramTest, OurPairConvertsAKoreanClipWithItsSubtitles) {
  InstallOurPair();
  const std::string folder =
      "\xEB\x85\xB8\xEB\x9E\x98 \xED\x8F\xB4\xEB\x8D\x94.v1";  // 노래 폴더.v1
  const std::string name = "\xEB\x85\xB8\xEB\x9E\x98";         // 노래
  ASSERT_TRUE(CreateDirectoryW(wintest::Utf8ToWide(dir / folder).c_str(), nullptr));
  // (An MP4 film named .avi: the file page takes .avi, not .mp4.)
  for (const char* ext : {".mp4", ".smi"}) {
    ASSERT_TRUE(CopyFileW(
        wintest::Utf8ToWide(testpaths::Fixture("media/" + folder + "/" + name + ext)).c_str(),
        wintest::Utf8ToWide(dir /
                            (folder + "\\" + name + (ext == std::string(".mp4") ? ".avi" : ext)))
            .c_str(),
        FALSE));
  }
  std::string clip = dir / (folder + "\\" + name + ".avi"), fake = dir / "fake.avi";
  ASSERT_TRUE(CopyFileA(testpaths::Fixture("media/fake.avi").c_str(), fake.c_str(), FALSE));
  HWND main = Start();
  ASSERT_NE(main, nullptr);
  Driver("drop " + Hex(main) + " \"" + clip + "\" \"" + fake + "\"");
  HWND list = Control(main, IDC_FILE_LIST);
  ASSERT_TRUE(
      wintest::WaitUntil([&] { return SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 2; }, kWait));

  PostMessageW(Control(main, IDC_CONVERT), BM_CLICK, 0, 0);
  HWND box = Box(main);
  ASSERT_NE(box, nullptr) << wintest::WindowText(Control(main, IDC_LOG));
  EXPECT_EQ(TextW(Control(main, IDC_LOG)),
            L"\n\uB178\uB798.avi file converting...OK.\n"
            L"\nfake.avi file converting...Unsupported file.\n\n1 file(s) converted.\n");
  PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);

  std::wstring output = wintest::Utf8ToWide(dir / (folder + "\\VT_" + name + ".avi.avi"));
  probe::StreamInfo info(output);
  EXPECT_EQ(info.Get("codec_name", 0), "mpeg4");
  EXPECT_EQ(info.Get("codec_tag_string", 0), "XVID");
  EXPECT_EQ(info.Get("width"), "720");
  EXPECT_EQ(info.Get("r_frame_rate", 0), "24000/1001");  // 23.976 to three decimals
  EXPECT_EQ(info.Get("codec_name", 1), "mp3");
  EXPECT_EQ(info.Get("bit_rate", 1), "128000");
  EXPECT_NEAR(info.Duration(), 4.0, 0.1);
  // The clip is one still picture: only the cue (1 s to 3 s) tells 2 s from
  // 0.5 s, in the lower part of the frame.
  auto apart = [&](const char* band) {
    return probe::PixelsApart(probe::Band(output, 2.0, band), probe::Band(output, 0.5, band));
  };
  EXPECT_GT(apart(probe::kLowerQuarter), 300);
  int upper = apart(probe::kUpperQuarter);
  EXPECT_GE(upper, 0);
  EXPECT_LT(upper, 20);
  ASSERT_TRUE(
      wintest::WaitUntil([&] { return TextW(Control(main, IDC_CONVERT)) == L"Exit"; }, kWait));
  PostMessageW(Control(main, IDC_CONVERT), BM_CLICK, 0, 0);
  ASSERT_TRUE(first.Wait(kWait));
  ExpectNoPlayersLeft(dir.path());
}

// The close button during a conversion: "Still do?", Yes, and the program
// ends with its encoder.
TEST_F(ProgramTest, ClosingDuringAConversionLeavesNoEncoderRunning) {
  Install("mplayer.exe", "encoder_child.exe");
  ASSERT_TRUE(DeleteFileA((dir / "bin\\relay\\mencoder.exe").c_str()));  // the stand-in itself
  HWND main = Start();
  ASSERT_NE(main, nullptr);
  std::string source = dir / "long.avi";
  {
    std::string text = "forever\n";  // a stand-in MEncoder that runs until it is ended
    HANDLE f = CreateFileA(source.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    CloseHandle(f);
  }
  Drop(main, source);
  PostMessageW(Control(main, IDC_CONVERT), BM_CLICK, 0, 0);
  HWND time = Control(main, IDC_TIME);
  ASSERT_TRUE(wintest::WaitUntil(
      [&] {
        std::wstring label = TextW(time);
        return label.size() == 4 && label.back() == L'%' && _wtoi(label.c_str()) > 0;
      },
      kWait))
      << wintest::WindowText(time);
  ASSERT_FALSE(ProgramsRunningFrom(dir / "bin").empty()) << "the encoder runs";

  ClickClose(main);
  HWND box = Box(main);
  ASSERT_NE(box, nullptr);
  EXPECT_NE(TextW(GetDlgItem(box, 0xFFFF)).find(L"Still do?"), std::wstring::npos);
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
  ASSERT_TRUE(first.Wait(kWait));
  EXPECT_EQ(first.ExitCode(), 0u);
  ExpectNoPlayersLeft(dir.path());
}

// The close button while a preview plays: the program ends with its player.
TEST_F(ProgramTest, ClosingDuringAPreviewLeavesNoPlayerRunning) {
  Install("mplayer.exe", "preview_player.exe");
  Install("identify\\mplayer.exe", "bridge.exe");
  SetEnvironmentVariableA("VT_PREVIEW_SPEED", "0.05");  // the 5 s clip plays for 100 s
  HWND main = Start();
  ASSERT_NE(main, nullptr);
  std::string clip = dir / "clip.avi";
  ASSERT_TRUE(CopyFileA(testpaths::Fixture("video/clip.mp4").c_str(), clip.c_str(), FALSE));
  Drop(main, clip);  // selected as it comes
  HWND preview = Control(main, IDC_PREVIEW);
  PostMessageW(preview, BM_CLICK, 0, 0);
  ASSERT_TRUE(wintest::WaitUntil([&] { return TextW(preview) == L"Stop Preview"; }, 60000))
      << wintest::WindowText(preview);
  ASSERT_FALSE(ProgramsRunningFrom(dir / "bin").empty()) << "the player runs";

  ClickClose(main);
  ASSERT_TRUE(first.Wait(kWait));
  EXPECT_EQ(first.ExitCode(), 0u);
  ExpectNoPlayersLeft(dir.path());
}

// Our own player in bin\: a dropped clip previewed shows its moving
// pictures, the slider follows, the seek buttons move it by about 10 s,
// Stop Preview ends the player, and the clip's end gives "Preview" back.
TEST_F(ProgramTest, OurPlayerPreviewsAClipAsAUserSeesIt) {
  InstallOurPair();
  HWND main = Start();
  ASSERT_NE(main, nullptr);
  std::string clip = dir / "motion.avi";  // 30 s, 640x360 (the file page takes .avi)
  ASSERT_TRUE(CopyFileA(testpaths::Fixture("media/motion.mp4").c_str(), clip.c_str(), FALSE));
  Drop(main, clip);
  HWND preview = Control(main, IDC_PREVIEW), slider = Control(main, IDC_POSITION);
  auto position = [&] { return int(SendMessageW(slider, TBM_GETPOS, 0, 0)); };
  PostMessageW(preview, BM_CLICK, 0, 0);
  ASSERT_TRUE(wintest::WaitUntil([&] { return TextW(preview) == L"Stop Preview"; }, 60000))
      << wintest::WindowText(preview);
  ASSERT_FALSE(ProgramsRunningFrom(dir / "bin").empty()) << "the player runs";

  // Moving pictures in the preview area, the clip's colours (testsrc2's bars).
  RECT area{};
  ASSERT_TRUE(wintest::WaitUntil(
      [&] {
        HWND player = nullptr;
        EnumChildWindows(
            main,
            [](HWND w, LPARAM p) {
              if (wintest::Utf8ToWide(wintest::ClassName(w)) != kPlayerWindowName) return TRUE;
              *reinterpret_cast<HWND*>(p) = w;
              return FALSE;
            },
            reinterpret_cast<LPARAM>(&player));
        if (player != nullptr) GetWindowRect(player, &area);
        return area.right - area.left > 100;
      },
      kWait));
  ASSERT_TRUE(wintest::WaitUntil([&] { return position() >= 2; }, kWait)) << position();
  std::vector<uint32_t> earlier = probe::ScreenPixels(area);
  Sleep(1000);
  std::vector<uint32_t> later = probe::ScreenPixels(area);
  EXPECT_GT(probe::Differing(earlier, later), 500);
  int saturated = 0;
  for (uint32_t p : later) {
    int r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
    saturated += std::max({r, g, b}) - std::min({r, g, b}) > 150;
  }
  EXPECT_GT(saturated, int(later.size()) / 3) << "not the clip's colour bars";
  Driver("screenshot " + Hex(main) + " \"" +
         wintest::FromUnixPath(std::string(VT_SOURCE_DIR) +
                               "/build/screenshots/encoder-our-preview.png") +
         "\"");

  // The seek buttons: about 10 s forward, then back.
  int before = position();
  PostMessageW(Control(main, IDC_SEEK_FORWARD), BM_CLICK, 0, 0);
  ASSERT_TRUE(wintest::WaitUntil([&] { return position() >= before + 8; }, kWait))
      << before << " " << position();
  EXPECT_LE(position(), before + 13);
  int ahead = position();
  PostMessageW(Control(main, IDC_SEEK_BACKWARD), BM_CLICK, 0, 0);
  ASSERT_TRUE(wintest::WaitUntil([&] { return position() <= ahead - 7; }, kWait))
      << ahead << " " << position();

  // Stop Preview ends the player.
  PostMessageW(preview, BM_CLICK, 0, 0);
  ASSERT_TRUE(wintest::WaitUntil([&] { return TextW(preview) == L"Preview"; }, kWait));
  EXPECT_TRUE(wintest::WaitUntil([&] { return ProgramsRunningFrom(dir / "bin").empty(); }, kWait));

  // Played again and sought to its last seconds: the end gives "Preview" back.
  PostMessageW(preview, BM_CLICK, 0, 0);
  ASSERT_TRUE(wintest::WaitUntil([&] { return TextW(preview) == L"Stop Preview"; }, 60000));
  for (int i = 0; i < 3; ++i) {
    Sleep(500);
    PostMessageW(Control(main, IDC_SEEK_FORWARD), BM_CLICK, 0, 0);
  }
  EXPECT_TRUE(wintest::WaitUntil([&] { return TextW(preview) == L"Preview"; }, 40000))
      << position();
  EXPECT_TRUE(wintest::WaitUntil([&] { return ProgramsRunningFrom(dir / "bin").empty(); }, kWait));
  ClickClose(main);
  ASSERT_TRUE(first.Wait(kWait));
  ExpectNoPlayersLeft(dir.path());
}

// The "L" button's menu, worked with the keyboard as a user would: the
// checked English does nothing; Korean ends this copy and brings up a new
// one in Korean.
// The preview as a person hears it, from the sound card: the clip's ladder of
// tones (300 Hz + 100 Hz a second, so a tone says where in the clip the sound
// is) in order, a step a second; the seek buttons move it 10 s on and back;
// Stop Preview silences it within 300 ms; a conversion (its identification
// run included) plays nothing.
TEST_F(ProgramTest, OurPreviewIsHeardSeeksTenSecondsAndStopsAtOnce) {
  if (!soundcard::ServerAvailable())
    GTEST_SKIP() << "no sound server to listen to: run it under ctest-win.sh (make test-win)";
  std::vector<double> ladder;
  for (int k = 0; k < 30; ++k) ladder.push_back(300 + 100 * k);
  InstallOurPair();
  HWND main = Start();
  ASSERT_NE(main, nullptr);
  std::string clip = dir / "ladder.avi";
  ASSERT_TRUE(CopyFileA(testpaths::Fixture("media/motion.mp4").c_str(), clip.c_str(), FALSE));
  Drop(main, clip);
  HWND preview = Control(main, IDC_PREVIEW), slider = Control(main, IDC_POSITION);
  auto position = [&] { return int(SendMessageW(slider, TBM_GETPOS, 0, 0)); };
  auto click = [&](soundcard::Recording& rec, HWND button) {  // when the user clicked
    double at = rec.Seconds();
    PostMessageW(button, BM_CLICK, 0, 0);
    return at;
  };

  soundcard::Recording rec;
  ASSERT_TRUE(rec.Start()) << "parec does not record";
  double started = click(rec, preview);
  ASSERT_TRUE(wintest::WaitUntil([&] { return TextW(preview) == L"Stop Preview"; }, 60000));
  ASSERT_TRUE(wintest::WaitUntil([&] { return position() >= 3; }, kWait)) << position();
  double forward = click(rec, Control(main, IDC_SEEK_FORWARD));
  Sleep(2500);
  double backward = click(rec, Control(main, IDC_SEEK_BACKWARD));
  Sleep(2500);
  double stopped = click(rec, preview);
  ASSERT_TRUE(wintest::WaitUntil([&] { return TextW(preview) == L"Preview"; }, kWait));
  Sleep(500);

  // A conversion: the identification run, then MEncoder, for a few seconds.
  double converting = click(rec, Control(main, IDC_CONVERT));
  HWND time = Control(main, IDC_TIME);
  ASSERT_TRUE(wintest::WaitUntil(
      [&] {
        std::wstring label = TextW(time);
        return !label.empty() && label.back() == L'%' && _wtoi(label.c_str()) >= 5;
      },
      60000))
      << wintest::WindowText(time);
  std::vector<float> heard = rec.Stop();
  std::string kept = wintest::FromUnixPath(std::string(VT_SOURCE_DIR) +
                                           "/build/screenshots/encoder-preview-heard.wav");
  wintest::MakeFoldersFor(kept);
  rec.Save(unixrun::Widen(kept));
  ClickClose(main);
  HWND box = Box(main);
  ASSERT_NE(box, nullptr);
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
  ASSERT_TRUE(first.Wait(kWait));

  std::vector<tones::Step> steps = tones::HeardSteps(heard, soundcard::kRate, ladder);
  char clicks[160];
  std::snprintf(clicks, sizeof clicks,
                "; clicked Preview at %.2f s, forward at %.2f s, back at %.2f s, Stop at %.2f s",
                started, forward, backward, stopped);
  std::string all = tones::Describe(steps) + clicks;
  // A step begun less than a listening window before a click may already be
  // the click's doing: a fast machine seeks within a few milliseconds, and
  // the step is stamped up to a window before its sound began.
  auto before = [&](double t) {  // the last step begun before a click at t
    const tones::Step* found = nullptr;
    for (const tones::Step& st : steps)
      if (st.start < t - tones::kStepWindow) found = &st;
    return found;
  };
  auto firstAfter = [&](double t, int notTone) {  // the first other tone begun after it
    for (const tones::Step& st : steps)
      if (st.start > t - tones::kStepWindow && st.tone != notTone) return &st;
    return static_cast<const tones::Step*>(nullptr);
  };
  // From the clip's start, in order, a step a second, until the first seek.
  std::vector<tones::Step> opening;
  for (const tones::Step& st : steps)
    if (st.start > started && st.start < forward - tones::kStepWindow) opening.push_back(st);
  ASSERT_GE(opening.size(), 3u) << all;
  for (size_t i = 0; i < opening.size(); ++i) {
    EXPECT_EQ(opening[i].tone, int(i)) << all;
    if (i + 1 < opening.size()) {
      EXPECT_NEAR(tones::Sounding(opening[i]), 1.0, 0.15) << i << ": " << all;
    }
  }
  EXPECT_NEAR(tones::MeanSounding(opening, 0, opening.size() - 1), 1.0, 0.05) << all;
  // Each seek: the sound goes on 10 s (10 steps) further on or back.
  const tones::Step* at = before(forward);
  const tones::Step* on = at ? firstAfter(forward, at->tone) : nullptr;
  ASSERT_TRUE(at != nullptr && on != nullptr) << all;
  EXPECT_NEAR(on->tone - at->tone, 10, 1) << all;
  EXPECT_LT(on->start - forward, 1.5) << all;
  at = before(backward);
  on = at ? firstAfter(backward, at->tone) : nullptr;
  ASSERT_TRUE(at != nullptr && on != nullptr) << all;
  EXPECT_NEAR(on->tone - at->tone, -10, 1) << all;
  EXPECT_LT(on->start - backward, 1.5) << all;
  // Stop Preview: silent within 300 ms, and silent through the conversion.
  std::vector<float> afterStop(
      heard.begin() + std::min(heard.size(), size_t(stopped * soundcard::kRate)), heard.end());
  double last = tones::LastSound(afterStop, soundcard::kRate);
  EXPECT_LT(last, 0.3) << "heard until " << stopped + last << " s, Stop Preview at " << stopped
                       << " s; " << all;
  EXPECT_GT(converting, stopped);
}

TEST_F(ProgramTest, LanguageMenuRestartsInTheChosenLanguage) {
  HWND main = Start();
  ASSERT_NE(main, nullptr);
  auto choose = [&](int downs) {
    PostMessageW(Control(main, IDC_LANGUAGE), BM_CLICK, 0, 0);
    HWND menu = WaitForWindow(first.pid(), "#32768");
    ASSERT_NE(menu, nullptr);
    for (int i = 0; i < downs; ++i) PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(wintest::WaitUntil([&] { return !IsWindowVisible(menu); }, kWait));
  };
  // The menu: its title, a separator, English (checked), Korean.
  choose(2);  // English
  // Handled and still here: the menu opens again, no other copy came up.
  choose(3);  // Korean
  ASSERT_TRUE(first.Wait(kWait));
  EXPECT_EQ(first.ExitCode(), 0u);
  HWND korean = MainWindow(program);
  ASSERT_NE(korean, nullptr);
  DWORD pid = 0;
  GetWindowThreadProcessId(korean, &pid);
  EXPECT_NE(pid, first.pid());
  EXPECT_EQ(TextW(Control(korean, IDC_CONVERT)), L" \xBCC0\xD658");
  char lcid[16] = {};
  DWORD size = sizeof lcid;
  RegGetValueA(HKEY_CURRENT_USER, (std::string(kKey) + "\\Language").c_str(), "LCID", RRF_RT_REG_SZ,
               nullptr, lcid, &size);
  EXPECT_STREQ(lcid, "1042");
  // The new copy is not our child: close it as a user would.
  PostMessageW(korean, WM_CLOSE, 0, 0);
  EXPECT_TRUE(wintest::WaitUntil([&] { return !IsWindow(korean); }, kWait));
}

}  // namespace
