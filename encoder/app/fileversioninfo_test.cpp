// CFileVersionInfo on this test program's own version resource (see
// fileversioninfo_test.rc), and the title and build text made from it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "encoder/app/buildtime.h"
#include "encoder/app/fileversioninfo.h"
#include "encoder/app/versiontitle.h"

namespace {

// The resource is read from the running test program, because Create without a path uses the
// module's own file. The expected values therefore have to match the resource script.
TEST(FileVersionInfo, ReadsTheOnlyListedTranslationWhateverTheUserLanguage) {
  CFileVersionInfo info;
  ASSERT_TRUE(info.Create());
  // 0409 is the language and 04E4 is code page 1252 in hexadecimal.
  EXPECT_EQ(info.GetStringBlock(), L"\\StringFileInfo\\040904E4\\");
  EXPECT_EQ(info.GetFixedInfo().dwSignature, 0xFEEF04BDu);
  // Each half holds two 16-bit parts: 0x00020003 and 0x00040005 together are 2.3.4.5.
  EXPECT_EQ(info.GetFixedInfo().dwFileVersionMS, 0x00020003u);
  EXPECT_EQ(info.GetFixedInfo().dwFileVersionLS, 0x00040005u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(info.ProductVersionPart(i), (i == 0 || i == 3) ? 1 : 0);

  // Listed in the order of Key, because the loop below uses the index to name the string that
  // differs.
  const wchar_t* expected[CFileVersionInfo::kKeyCount] = {L"Veltrane",
                                                          L"Version reader test",
                                                          L"2.3.4.5",
                                                          L"encoder_app_test",
                                                          L"Copyright (C) 2010 Veltrane",
                                                          L"encoder_app_test.exe",
                                                          L"Zephra Encoder",
                                                          L"1.0.0.1",
                                                          L"comments",
                                                          L"trademarks",
                                                          L"private",
                                                          L"special"};
  // Goes through the public getters, so a getter tied to the wrong key fails here as well.
  const std::wstring got[CFileVersionInfo::kKeyCount] = {
      info.GetCompanyName(),     info.GetFileDescription(), info.GetFileVersion(),
      info.GetInternalName(),    info.GetLegalCopyright(),  info.GetOriginalFileName(),
      info.GetProductName(),     info.GetProductVersion(),  info.GetComments(),
      info.GetLegalTrademarks(), info.GetPrivateBuild(),    info.GetSpecialBuild()};
  for (int k = 0; k < CFileVersionInfo::kKeyCount; ++k)
    EXPECT_EQ(got[k], expected[k])
        << CFileVersionInfo::KeyName(static_cast<CFileVersionInfo::Key>(k));

  // Reset is called on a filled object; on a new one these checks would pass without it doing
  // anything.
  info.Reset();
  EXPECT_TRUE(info.GetProductName().empty());
  EXPECT_EQ(info.GetFixedInfo().dwSignature, 0u);
}

// The path names a file that is not there, so the size query returns 0 and Create stops before it
// reads anything.
TEST(FileVersionInfo, AFileWithoutVersionResourceFails) {
  wchar_t system[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
  CFileVersionInfo info;
  EXPECT_FALSE(info.Create(std::wstring(system) + L"\\no-such-file.exe"));
  // The strings are empty because Create resets the object before its first step that can fail.
  EXPECT_TRUE(info.GetProductName().empty());
}

// The translation table's order of preference for a user language.
TEST(FileVersionInfo, TranslationPreference) {
  // Puts the language in the low half, the layout ChooseTranslation expects: 0x0409 with 1252
  // gives 0x04E40409.
  auto entry = [](WORD lang, WORD cp) { return static_cast<DWORD>(MAKELONG(lang, cp)); };
  struct Case {
    const char* what;
    std::vector<DWORD> table;
    LANGID user;
    DWORD chosen;
  };
  // In the first six rows the wanted entry is not the first, so simply taking the first entry
  // would fail them. In the third row, user 0x0407 matches no entry, and the language 0x0000 wins
  // over 0x0400 although it is listed later. In the last row the single entry is already found by
  // the low byte 0x09 of English, before the final fallback.
  const Case cases[] = {
      {"exact language", {entry(0x0409, 1252), entry(0x0412, 949)}, 0x0412, entry(0x0412, 949)},
      {"same primary language",
       {entry(0x0409, 1252), entry(0x0812, 949)},
       0x0412,
       entry(0x0812, 949)},
      {"neutral before primary-neutral",
       {entry(0x0409, 1252), entry(0x0400, 1200), entry(0x0000, 1200)},
       0x0407,
       entry(0x0000, 1200)},
      {"primary language neutral",
       {entry(0x0409, 1252), entry(0x0400, 1200)},
       0x0407,
       entry(0x0400, 1200)},
      {"English",
       {entry(0x0411, 932), entry(0x0809, 1252), entry(0x0009, 1252)},
       0x0407,
       entry(0x0009, 1252)},
      {"any English", {entry(0x0411, 932), entry(0x0809, 1252)}, 0x0407, entry(0x0809, 1252)},
      {"first entry", {entry(0x0411, 932), entry(0x0804, 936)}, 0x0407, entry(0x0411, 932)},
      {"only 0x0409/1252", {entry(0x0409, 1252)}, 0x0412, entry(0x0409, 1252)},
  };
  // The row's description is printed on failure, since the loop gives no other hint of which case
  // it was.
  for (const Case& c : cases)
    EXPECT_EQ(CFileVersionInfo::ChooseTranslation(c.table.data(), c.table.size(), c.user), c.chosen)
        << c.what;
}

TEST(VersionTitle, ProductNameVersionAndBuildTime) {
  VersionTitle t = ComposeVersionTitle();
  // Here the title comes from the version resource, and it has no blank at the end.
  EXPECT_EQ(t.title, L"Zephra Encoder 1.0.0.1");
  // Date and time are compiled-in constants, so this second call gives the same text as the one
  // inside t.build.
  std::wstring build = BuildTimeText();
  EXPECT_EQ(t.build, L"Zephra Encoder 1.0.0.1 " + build);
  // "(Build: Mmm dd yyyy hh:mm:ss )", the day padded with a blank.
  ASSERT_EQ(build.size(), 30u) << build;
  // Offsets: month at 8, day at 12, year at 15, time at 20 and the closing part at 28, which makes
  // 30 characters.
  EXPECT_EQ(build.substr(0, 8), L"(Build: ");
  EXPECT_EQ(build.substr(28), L" )");
  const char* months = "JanFebMarAprMayJunJulAugSepOctNovDec";
  std::string month(build.begin() + 8, build.begin() + 11);
  EXPECT_NE(strstr(months, month.c_str()), nullptr) << month.c_str();
  // A day below 10 has a blank in this place, as in "Jan  5".
  EXPECT_TRUE(build[12] == L' ' || iswdigit(build[12]));
  EXPECT_EQ(build[22], L':');

  // The object was never filled and created is false, so the built-in title must be used and not
  // the zero version parts.
  CFileVersionInfo unread;
  VersionTitle builtIn = ComposeVersionTitle(unread, false);
  // The built-in title keeps its trailing blank, unlike the one read from the resource; the build
  // texts come out the same.
  EXPECT_EQ(builtIn.title, L"Zephra Encoder 1.0.0.1 ");
  EXPECT_EQ(builtIn.build, L"Zephra Encoder 1.0.0.1 " + build);
}

}  // namespace
