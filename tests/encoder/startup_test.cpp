// Zephra Encoder's start-up as real processes on Wine's registry: the program
// (its start-up, with a report in place of its windows: zephra_probe) runs
// from a test folder as ZephraEncoder.exe, with or without language
// libraries, and restarts itself for a language change.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "encoder/res/resource.h"
#include "tests/support/wintest.h"

using wintest::Process;
using wintest::TempDir;

namespace {

const char kKey[] = "Software\\Veltrane\\ZephraEncoder";
const DWORD kWait = 30000;

// One line of the report: the process id, the event and its key=value fields.
struct Line {
  DWORD pid = 0;
  std::string event;
  std::map<std::string, std::string> fields;
};

std::vector<Line> ReadLog(const std::string& path) {
  std::vector<Line> lines;
  std::istringstream in(wintest::ReadFileText(path));
  std::string text;
  while (std::getline(in, text)) {
    Line line;
    std::istringstream words(text);
    words >> line.pid >> line.event;
    std::string rest;
    std::getline(words, rest);
    // key=value fields; the last one, string121, runs to the end of the line.
    size_t tail = rest.find(" string121=");
    if (tail != std::string::npos) {
      line.fields["string121"] = rest.substr(tail + 11);
      rest.erase(tail);
    }
    std::istringstream pairs(rest);
    std::string pair;
    while (pairs >> pair) {
      size_t eq = pair.find('=');
      if (eq != std::string::npos) line.fields[pair.substr(0, eq)] = pair.substr(eq + 1);
    }
    lines.push_back(line);
  }
  return lines;
}

std::vector<Line> Events(const std::vector<Line>& lines, const std::string& event) {
  std::vector<Line> out;
  for (const Line& l : lines)
    if (l.event == event) out.push_back(l);
  return out;
}

std::string GetValue(const char* section, const char* name, bool* exists = nullptr) {
  char buf[256] = {};
  DWORD size = sizeof(buf) - 1;
  std::string key = std::string(kKey) + "\\" + section;
  LONG r = RegGetValueA(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buf, &size);
  if (exists) *exists = r == ERROR_SUCCESS;
  return r == ERROR_SUCCESS ? std::string(buf) : std::string();
}

void SetValue(const char* section, const char* name, const std::string& value) {
  std::string key = std::string(kKey) + "\\" + section;
  HKEY k;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &k, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(k);
}

// The installed locales whose three-letter abbreviation is one of `abbrevs`,
// in the order the system lists them.
std::vector<LCID>* g_expected;
std::vector<std::string> g_abbrevs;
BOOL CALLBACK CollectLocale(LPSTR id) {
  LCID lcid = strtoul(id, nullptr, 16);
  char abbrev[8] = {};
  GetLocaleInfoA(lcid, LOCALE_SABBREVLANGNAME, abbrev, 4);
  if (std::find(g_abbrevs.begin(), g_abbrevs.end(), abbrev) != g_abbrevs.end())
    g_expected->push_back(lcid);
  return TRUE;
}
std::string LocalesWith(const std::vector<std::string>& abbrevs) {
  std::vector<LCID> list;
  g_expected = &list;
  g_abbrevs = abbrevs;
  EnumSystemLocalesA(CollectLocale, LCID_INSTALLED);
  std::string text;
  for (LCID l : list) text += (text.empty() ? "" : ",") + std::to_string(l);
  return text;
}

std::wstring WindowTextW(HWND wnd) {
  wchar_t buf[8192] = {};
  SendMessageW(wnd, WM_GETTEXT, 8192, reinterpret_cast<LPARAM>(buf));
  return buf;
}

std::string Utf8(const std::wstring& w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string s(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &s[0], n, nullptr, nullptr);
  return s;
}

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegDeleteTreeA(HKEY_CURRENT_USER, kKey);
    program = dir / "ZephraEncoder.exe";
    ASSERT_TRUE(
        CopyFileA((wintest::ExeDir() + "zephra_probe.exe").c_str(), program.c_str(), FALSE));
    log = dir / "report.log";
    SetEnvironmentVariableA("ZEPHRA_PROBE_LOG", log.c_str());
    SetEnvironmentVariableA("ZEPHRA_PROBE_ACTION", nullptr);
  }
  void TearDown() override {
    SetEnvironmentVariableA("ZEPHRA_PROBE_LOG", nullptr);
    SetEnvironmentVariableA("ZEPHRA_PROBE_ACTION", nullptr);
    RegDeleteTreeA(HKEY_CURRENT_USER, kKey);
  }

  void Install(const std::vector<std::string>& files) {
    for (const std::string& f : files)
      ASSERT_TRUE(CopyFileA((wintest::ExeDir() + f).c_str(), (dir / f).c_str(), FALSE)) << f;
  }

  // Runs the program to its end (from another current directory than its
  // own folder) and returns its "main" report line.
  Line RunOnce() {
    Process p;
    EXPECT_TRUE(p.Start(program, "", wintest::ExeDir()));
    EXPECT_TRUE(p.Wait(kWait));
    std::vector<Line> mains = Events(ReadLog(log), "main");
    for (const Line& l : mains)
      if (l.pid == p.pid()) return l;
    ADD_FAILURE() << "no report from " << p.pid();
    return Line();
  }

  TempDir dir;
  std::string program;
  std::string log;
};

TEST_F(StartupTest, FirstStartMarksTheVersionTheSecondDoesNot) {
  Install({"LANG_ENU.DLL", "LANG_KOR.DLL"});
  Line first = RunOnce();
  EXPECT_EQ(first.fields["firstrun"], "1");
  EXPECT_EQ(GetValue("Ver", "Val"), "1.0.0.1 ");
  // No stored language: the user's interface language (English under Wine).
  EXPECT_EQ(first.fields["lcid"], std::to_string(GetUserDefaultUILanguage()));
  EXPECT_EQ(first.fields["resources"], "library");
  bool stored = true;
  GetValue("Language", "LCID", &stored);
  EXPECT_FALSE(stored);

  EXPECT_EQ(RunOnce().fields["firstrun"], "0");

  SetValue("Ver", "Val", "1.0.0.1");  // without the trailing blank: another version
  EXPECT_EQ(RunOnce().fields["firstrun"], "1");
  EXPECT_EQ(GetValue("Ver", "Val"), "1.0.0.1 ");
}

TEST_F(StartupTest, AvailableLanguagesAreThoseWithALibrary) {
  Install({"LANG_ENU.DLL", "LANG_KOR.DLL"});
  std::string expected = LocalesWith({"ENU", "KOR"});
  EXPECT_NE(expected.find("1033"), std::string::npos);
  EXPECT_NE(expected.find("1042"), std::string::npos);
  EXPECT_EQ(RunOnce().fields["langs"], expected);
}

TEST_F(StartupTest, StoredLanguageChoosesTheLibrary) {
  Install({"LANG_ENU.DLL", "LANG_KOR.DLL"});
  struct Case {
    const char* stored;
    const char* lcid;
    const char* abbrev;
    const char* string121;
  };
  const Case cases[] = {
      {"1042", "1042", "KOR", u8"언어 선택"},
      {"1033", "1033", "ENU", "Language select"},
      // No German library: English, LCID 1033, the abbreviation stays DEU.
      {"1031", "1033", "DEU", "Language select"},
  };
  for (const Case& c : cases) {
    SetValue("Language", "LCID", c.stored);
    Line l = RunOnce();
    EXPECT_EQ(l.fields["lcid"], c.lcid) << c.stored;
    EXPECT_EQ(l.fields["abbrev"], c.abbrev) << c.stored;
    EXPECT_EQ(l.fields["resources"], "library") << c.stored;
    EXPECT_EQ(l.fields["string121"], c.string121) << c.stored;
  }
  EXPECT_EQ(GetValue("Language", "LCID"), "1031");  // start-up never writes it
}

TEST_F(StartupTest, WithoutAnyLibraryTheProgramSaysSoAndUsesItsOwnResources) {
  SetValue("Language", "LCID", "1042");
  Process p;
  ASSERT_TRUE(p.Start(program, "", dir.path()));
  HWND box = wintest::WaitForTopWindow(p.pid(), "#32770", nullptr, kWait);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(wintest::WindowText(box), "ZephraEncoder");
  EXPECT_EQ(wintest::WindowText(GetDlgItem(box, 0xFFFF)), "Language file not found!!!");
  SendMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  ASSERT_TRUE(p.Wait(kWait));
  std::vector<Line> mains = Events(ReadLog(log), "main");
  ASSERT_EQ(mains.size(), 1u);
  EXPECT_EQ(mains[0].fields["resources"], "own");
  EXPECT_EQ(mains[0].fields["lcid"], "1033");
  EXPECT_EQ(mains[0].fields["abbrev"], "KOR");
  EXPECT_EQ(mains[0].fields["langs"], "");
  EXPECT_EQ(mains[0].fields["string121"], "Language select");
}

// A language change: the old copy starts the new one and ends; the new one
// waits on the restart mutex until then and comes up in the new language,
// where choosing that (checked) language again does nothing.
TEST_F(StartupTest, LanguageChangeRestartsTheProgram) {
  Install({"LANG_ENU.DLL", "LANG_KOR.DLL"});
  SetValue("Language", "LCID", "1033");
  SetEnvironmentVariableA("ZEPHRA_PROBE_ACTION", "switch:1042");
  Process old;
  ASSERT_TRUE(old.Start(program, "", dir.path()));
  ASSERT_TRUE(old.Wait(kWait));
  ASSERT_TRUE(wintest::WaitUntil([&] { return Events(ReadLog(log), "exit").size() == 2; }, kWait));

  std::vector<Line> lines = ReadLog(log);
  std::vector<Line> mains = Events(lines, "main");
  ASSERT_EQ(mains.size(), 2u);
  EXPECT_EQ(mains[0].pid, old.pid());
  DWORD next = mains[1].pid;
  EXPECT_NE(next, old.pid());
  EXPECT_EQ(mains[0].fields["lcid"], "1033");
  EXPECT_EQ(mains[1].fields["lcid"], "1042");
  EXPECT_EQ(mains[1].fields["abbrev"], "KOR");
  EXPECT_EQ(mains[1].fields["string121"], u8"언어 선택");
  EXPECT_EQ(GetValue("Language", "LCID"), "1042");

  // In order: the new copy was started while the old one still ran, and got
  // past its start-up only after the old one had closed.
  auto index = [&](DWORD pid, const std::string& event) {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].pid == pid && lines[i].event == event) return static_cast<int>(i);
    return -1;
  };
  EXPECT_LT(index(old.pid(), "command"), index(next, "start"));
  EXPECT_LT(index(next, "start"), index(old.pid(), "closing"));
  EXPECT_LT(index(old.pid(), "closing"), index(next, "startdialog"));
  std::vector<Line> commands = Events(lines, "command");
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].pid, old.pid());
  EXPECT_EQ(commands[1].pid, next);
  std::string text = wintest::ReadFileText(log);
  EXPECT_NE(text.find(std::to_string(old.pid()) + " command changed"), std::string::npos);
  EXPECT_NE(text.find(std::to_string(next) + " command unchanged"), std::string::npos);
  EXPECT_EQ(Events(lines, "start").size(), 2u);  // no third copy
}

// The about box of each language: its build text, its licence text, and a
// screenshot for the eye (build/screenshots/about-*.bmp).
TEST_F(StartupTest, AboutBoxInEachLanguage) {
  Install({"LANG_ENU.DLL", "LANG_KOR.DLL", "copying_ENU.txt", "copying_KOR.txt"});
  SetValue("Ver", "Val", "1.0.0.1 ");
  SetEnvironmentVariableA("ZEPHRA_PROBE_ACTION", "about");
  struct Case {
    const char* lcid;
    const char* name;
    std::wstring licenceStart;
    std::wstring ok;
  };
  const Case cases[] = {
      {"1033", "about-english", L"\xFEFFZephra Encoder\r\nEnd-User Licence Agreement", L"OK"},
      {"1042", "about-korean", L"\xFEFFZephra Encoder\r\n\xCD5C\xC885 \xC0AC\xC6A9\xC790",
       L"\xD655\xC778"},
      // No German library nor licence: English texts, the file error of copying_DEU.txt.
      {"1031", "about-german", L"", L"OK"},
  };
  for (const Case& c : cases) {
    SetValue("Language", "LCID", c.lcid);
    Process p;
    ASSERT_TRUE(p.Start(program, "", wintest::ExeDir()));
    HWND about = wintest::WaitForTopWindow(p.pid(), "#32770", "", kWait);
    ASSERT_NE(about, nullptr) << c.lcid;
    std::wstring build = WindowTextW(GetDlgItem(about, IDC_BUILD));
    EXPECT_EQ(build.rfind(L"Zephra Encoder 1.0.0.1 (Build: ", 0), 0u) << Utf8(build);
    EXPECT_EQ(build.size(),
              std::wstring(L"Zephra Encoder 1.0.0.1 (Build: Apr  9 2010 17:51:43 )").size());
    std::wstring licence = WindowTextW(GetDlgItem(about, IDC_LICENCE));
    if (c.licenceStart.empty()) {
      EXPECT_NE(licence.find(L"copying_DEU.txt was not found."), std::wstring::npos)
          << Utf8(licence);
    } else {
      EXPECT_EQ(licence.rfind(c.licenceStart, 0), 0u) << Utf8(licence.substr(0, 60));
    }
    EXPECT_EQ(WindowTextW(GetDlgItem(about, IDOK)), c.ok);
    RECT close;
    GetWindowRect(GetDlgItem(about, IDC_ABOUT_CLOSE), &close);
    EXPECT_EQ(close.right - close.left, 24);  // sized to bitmap 130
    EXPECT_EQ(close.bottom - close.top, 24);
    Sleep(500);
    EXPECT_FALSE(wintest::SaveScreenshot(c.name).empty());
    SendMessageA(GetDlgItem(about, IDC_ABOUT_CLOSE), BM_CLICK, 0, 0);
    EXPECT_TRUE(p.Wait(kWait)) << c.lcid;
  }
  EXPECT_EQ(Events(ReadLog(log), "about").size(), 3u);
}

}  // namespace
