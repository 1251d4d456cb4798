// zetool as a real program under Wine, with the bridge as its bin\mplayer.exe
// and bin\mencoder.exe: what a script that converts many videos sees.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/support/testpaths.h"
#include "tests/support/wintest.h"

namespace {

namespace fs = std::filesystem;

// Builds a private install of the tool for each test: the program in one temporary folder with its
// bin helpers, the sample videos in another. Run starts that copy and returns its exit code and
// output, which the tests compare with exact text and with the files found beside the videos.
class Zetool : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(app / "bin");
    // The tool looks for bin in its own folder, so it must be copied next to the helpers instead
    // of being run from the build folder.
    fs::copy_file(wintest::ExeDir() + "zetool.exe", app / "zetool.exe");
    fs::copy_file(wintest::ExeDir() + "bridge.exe", app / "bin\\mplayer.exe");
    fs::copy_file(wintest::ExeDir() + "bridge.exe", app / "bin\\mencoder.exe");
    for (const char* f : {"clip.mp4", "clip.smi", "fake.avi"})
      fs::copy_file(testpaths::Fixture(std::string("video/") + f), videos / f);
  }
  wintest::RunResult Run(const std::string& args) {
    wintest::RunResult r;
    EXPECT_TRUE(wintest::RunCapture(app / "zetool.exe", args, &r, 300000)) << args;
    // Carriage returns are dropped so that the expected strings can use plain \n.
    r.output.erase(std::remove(r.output.begin(), r.output.end(), '\r'), r.output.end());
    return r;
  }
  testpaths::TempFolder app{"zetool"}, videos{"zvideos"};
};

TEST_F(Zetool, IdentifyPrintsWhatTheParserReads) {
  wintest::RunResult r = Run("identify \"" + (videos / "clip.mp4") + "\"");
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_EQ(r.output, "1280 720 23.976 5\n");
  r = Run("identify \"" + (videos / "fake.avi") + "\"");
  EXPECT_EQ(r.exitCode, 1u);
  // An unreadable video still prints its line, all zeros; only the exit code marks the failure.
  EXPECT_EQ(r.output, "0 0 0.000 0\n");
}

TEST_F(Zetool, ConvertLogsLikeTheEncoderAndExitsByTheOutcome) {
  wintest::RunResult r = Run("convert --quality low \"" + (videos / "clip.mp4") + "\" \"" +
                             (videos / "fake.avi") + "\"");
  EXPECT_EQ(r.exitCode, 1u) << "one file was not converted";
  // Position 0 means the output has to begin with this text, with nothing logged earlier.
  EXPECT_EQ(r.output.find("\nclip.mp4 file converting..."), 0u) << r.output;
  EXPECT_NE(r.output.find("OK.\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\nfake.avi file converting...Unsupported file.\n"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("\n1 file(s) converted.\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("%\n"), std::string::npos) << "a percentage per line when not a terminal";
  EXPECT_TRUE(fs::exists(videos / "VT_clip.mp4.avi"));
  // The output name is VT_ plus the full source name plus .avi; a refused file must not leave one
  // behind.
  EXPECT_FALSE(fs::exists(videos / "VT_fake.avi.avi"));

  // Runs with the earlier VT_clip.mp4.avi still in place, so an existing output must not make the
  // conversion fail. It also covers the default quality.
  r = Run("convert \"" + (videos / "clip.mp4") + "\"");
  EXPECT_EQ(r.exitCode, 0u) << r.output;
  // The bad value is rejected while parsing, so x.mp4 need not exist and the code is 2, not 1.
  r = Run("convert --quality best x.mp4");
  EXPECT_EQ(r.exitCode, 2u);
}

TEST_F(Zetool, AFileNameOfAnyLengthIsLoggedWhole) {
  // Longer than Windows allows for a single file name, so the conversion must be refused, yet all
  // 1504 characters must appear in the log.
  std::string name = std::string(1500, 'n') + ".mp4";  // need not exist
  wintest::RunResult r = Run("convert \"" + (videos / name) + "\"");
  EXPECT_EQ(r.exitCode, 1u);
  EXPECT_EQ(r.output.find("\n" + name + " file converting...Unsupported file.\n"), 0u) << r.output;
}

}  // namespace
