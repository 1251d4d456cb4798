// Picture recognition and EBJ conversion with the real FreeImage, on pictures
// made by ImageMagick. Runs natively and under Wine.
#include "manager/background/ebj.h"

#ifdef _WIN32
#include <windows.h>
#endif
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "common/trace.h"
#include "tests/support/testpaths.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// GoogleTest runs SetUp before the first test and TearDown after the last, so the tests share one
// initialised FreeImage and none of them starts or stops the library itself.
class FreeImageLibrary : public ::testing::Environment {
 public:
  void SetUp() override { FreeImage_Initialise(FALSE); }
  void TearDown() override { FreeImage_DeInitialise(); }
};
// Registered while statics are initialised, which is before the tests run. GoogleTest takes
// ownership of the object, so it must not be deleted here.
const auto* const g_freeImage = ::testing::AddGlobalTestEnvironment(new FreeImageLibrary);

// A file that cannot be opened gives an empty vector, not an error, so check the size before
// indexing the result.
Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), {});
}
// The top byte is widened to unsigned before the shift, because a value of 0x80 or more would not
// fit a signed int. The bytes 70 11 01 00 (hex) give 0x11170 = 70000.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
std::string Picture(const std::string& name) { return testpaths::Fixture("pictures/" + name); }

// Trace lines written by the conversion.
std::vector<std::string> g_traces;
// Held while RecordTrace appends. The test that uses the list reads it without the lock, after it
// has taken the sink away.
std::mutex g_traceLock;
void RecordTrace(const char* line) {
  std::lock_guard<std::mutex> lock(g_traceLock);
  g_traces.push_back(line);
}

// Builds the record that ConvertToEbj takes, with the format read from the file's content, not its
// name. snprintf cuts a path that does not fit and still terminates it.
ImageItemData Item(const std::string& path) {
  ImageItemData item{};
  item.format = FreeImage_GetFileType(path.c_str(), 0);
  std::snprintf(item.path, sizeof item.path, "%s", path.c_str());
  return item;
}

// The markers of a JPEG stream up to the start of scan.
struct JpegInfo {
  bool baseline = false, progressive = false;
  int width = 0, height = 0, components = 0;
  std::vector<Bytes> quantTables;
};
// Walks the segments from the start-of-image marker on. Data that does not begin with FF D8 gives
// the default JpegInfo, which then fails the callers' checks on size and coding.
JpegInfo ParseJpeg(const uint8_t* p, size_t n) {
  JpegInfo info;
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return info;
  size_t i = 2;
  while (i + 4 <= n && p[i] == 0xFF) {
    uint8_t marker = p[i + 1];
    // The big-endian length counts its own two bytes but not the marker. A table segment of length
    // 67 therefore carries 65 bytes from seg on, and the next marker lies 2 + 67 = 69 bytes after
    // this one.
    size_t len = static_cast<size_t>(p[i + 2] << 8 | p[i + 3]);
    const uint8_t* seg = p + i + 4;
    // C0 starts a baseline frame and C2 a progressive one. In both, the sample precision comes
    // first, then the height before the width, then the component count.
    if (marker == 0xC0 || marker == 0xC2) {
      (marker == 0xC0 ? info.baseline : info.progressive) = true;
      info.height = seg[1] << 8 | seg[2];
      info.width = seg[3] << 8 | seg[4];
      info.components = seg[5];
    } else if (marker == 0xDB) {
      // Each segment is stored whole, table number included, so two streams compare equal only
      // when they also divide their tables into segments in the same way.
      info.quantTables.emplace_back(seg, seg + len - 2);
    } else if (marker == 0xDA) {
      // Entropy-coded data follows the scan header and has no segment length, so the walk cannot
      // go past it.
      break;
    }
    i += 2 + len;
  }
  return info;
}

// Checks an EBJ file: header, payload and the picture in it.
void ExpectEbj(const std::string& path) {
  // An ASSERT in this helper ends only the helper. The calling test goes on, with the failure
  // recorded.
  Bytes f = ReadAll(path);
  // Guards the fixed header offsets read below: the signature at 0, the payload length at 8 and
  // the byte sum at 12.
  ASSERT_GE(f.size(), kEbjHeaderBytes) << path;
  EXPECT_EQ(std::string(f.begin(), f.begin() + 6), "VTSDBG");
  EXPECT_EQ(f[6], 0);
  EXPECT_EQ(f[7], 0);
  uint32_t length = Le32(&f[8]);
  // Must hold before the payload is parsed, since it proves that length bytes really follow the
  // header.
  ASSERT_EQ(f.size(), kEbjHeaderBytes + length) << "nothing after the payload";
  // Unsigned 32-bit arithmetic, so a sum beyond that range would wrap in a defined way.
  uint32_t sum = 0;
  for (size_t i = kEbjHeaderBytes; i < f.size(); ++i) sum += f[i];
  EXPECT_EQ(Le32(&f[12]), sum) << "the byte sum of the payload";

  JpegInfo jpeg = ParseJpeg(f.data() + kEbjHeaderBytes, length);
  EXPECT_TRUE(jpeg.baseline);
  EXPECT_FALSE(jpeg.progressive);
  EXPECT_EQ(jpeg.width, 720);
  EXPECT_EQ(jpeg.height, 576);
  EXPECT_EQ(jpeg.components, 3);
  // Quality 75: the same tables as ImageMagick's quality-75 JPEG.
  Bytes ref = ReadAll(Picture("reference-q75.jpg"));
  EXPECT_EQ(jpeg.quantTables, ParseJpeg(ref.data(), ref.size()).quantTables);
}

struct TypeCase {
  const char* file;
  FREE_IMAGE_FORMAT format;
};

class PictureTypes : public ::testing::TestWithParam<TypeCase> {};

// Runs once per TypeCase and follows a picture through both stages: AddImageFile must list it once
// with the right format, name and path, then ConvertToEbj must turn it into a valid EBJ named
// after its stem.
TEST_P(PictureTypes, RecognisedAndConverted) {
  const TypeCase& c = GetParam();
  testpaths::TempFolder out("ebj");
  std::string source = Picture(c.file);
  std::string name = fs::path(c.file).filename().string();

  // A value that no expected format has, so a callback that never ran cannot pass for a match.
  int listedFormat = -100;
  std::string listedName, listedPath;
  ASSERT_EQ(AddImageFile(name.c_str(), source.c_str(),
                         [&](int format, const char* n, const char* p) {
                           listedFormat = format;
                           listedName = n;
                           listedPath = p;
                         }),
            1);
  EXPECT_EQ(listedFormat, c.format);
  EXPECT_EQ(listedName, name);
  EXPECT_EQ(listedPath, source);

  ImageItemData item = Item(source);
  ASSERT_EQ(ConvertToEbj(out.path().c_str(), &item), 1);
  std::string ebj = out / (fs::path(c.file).stem().string() + ".ebj");
  ExpectEbj(ebj);
}

INSTANTIATE_TEST_SUITE_P(
    SmallAndLarge, PictureTypes,
    ::testing::Values(
        TypeCase{"small/picture.bmp", FIF_BMP}, TypeCase{"small/picture.gif", FIF_GIF},
        TypeCase{"small/picture.jp2", FIF_JP2}, TypeCase{"small/picture.jpg", FIF_JPEG},
        TypeCase{"small/picture.mng", FIF_MNG}, TypeCase{"small/picture.pcx", FIF_PCX},
        TypeCase{"small/picture.png", FIF_PNG}, TypeCase{"small/picture.psd", FIF_PSD},
        TypeCase{"small/picture.tga", FIF_TARGA}, TypeCase{"small/picture.tif", FIF_TIFF},
        TypeCase{"large/picture.bmp", FIF_BMP}, TypeCase{"large/picture.gif", FIF_GIF},
        TypeCase{"large/picture.jp2", FIF_JP2}, TypeCase{"large/picture.jpg", FIF_JPEG},
        TypeCase{"large/picture.mng", FIF_MNG}, TypeCase{"large/picture.pcx", FIF_PCX},
        TypeCase{"large/picture.png", FIF_PNG}, TypeCase{"large/picture.psd", FIF_PSD},
        TypeCase{"large/picture.tga", FIF_TARGA}, TypeCase{"large/picture.tif", FIF_TIFF},
        TypeCase{"large/picture-4000.jpg", FIF_JPEG}),
    [](const ::testing::TestParamInfo<TypeCase>& i) {
      // GoogleTest accepts only letters, digits and underscores in these names. The folder stays
      // in, so small/picture.bmp becomes small_picture_bmp and does not collide with
      // large_picture_bmp.
      std::string n = i.param.file;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// A file must pass two gates to be listed: its extension has to be a known one, and its content
// has to be recognised. The copies below each fail or pass a different gate.
TEST(Recognition, ExtensionFirstThenContent) {
  testpaths::TempFolder dir("names");
  fs::copy_file(Picture("small/picture.png"), dir / "IMAGE.PNG");
  fs::copy_file(Picture("small/picture.png"), dir / "disguised.jpg");  // PNG named .jpg
  fs::copy_file(Picture("small/picture.png"), dir / "notes.txt");      // a picture, wrong name
  fs::copy_file(Picture("small/picture.png"), dir / "noextension");
  fs::copy_file(Picture("picture.pcd"), dir / "photo.pcd");
  { std::ofstream(dir / "text.jpg") << "just some text, not a picture\n"; }

  struct Case {
    const char* name;
    int listed;
    int format;
  };
  const Case cases[] = {
      {"IMAGE.PNG", 1, FIF_PNG},      // the case of the extension is ignored
      {"disguised.jpg", 1, FIF_PNG},  // the content decides the format
      {"notes.txt", 0, 0},            // never passed to the library
      {"noextension", 0, 0},
      {"photo.pcd", 0, 0},  // Photo CD has no signature to detect
      {"text.jpg", 0, 0},   // rejected by content
  };
  for (const Case& c : cases) {
    int format = -100;
    std::string path = dir / c.name;
    EXPECT_EQ(
        AddImageFile(c.name, path.c_str(), [&](int f, const char*, const char*) { format = f; }),
        c.listed)
        << c.name;
    // For a file that is not listed the callback has no format to report, so only the return value
    // counts.
    if (c.listed) {
      EXPECT_EQ(format, c.format) << c.name;
    }
  }
  // All sixteen extensions, and nothing else.
  for (const char* ext : {"bmp", "gif", "jp2", "jpg", "jif", "jpeg", "jpe", "mng", "pcd", "pcx",
                          "png", "psd", "tga", "targa", "tif", "TIFF"})
    EXPECT_TRUE(HasPictureExtension((std::string("x.") + ext).c_str())) << ext;
  // The edges of the extension match: unknown types, a known extension that is not the last, an
  // empty one, a name without a dot, and a known extension with a letter too many.
  for (const char* name : {"x.webp", "x.exr", "x.ico", "x.jpg.txt", "x.", "jpg", "x.jpgg"})
    EXPECT_FALSE(HasPictureExtension(name)) << name;
}

// The listing reads a file's head once and answers the library's questions
// from it: the verdict must be the one the library gives reading the file
// itself, for files shorter and longer than that head, for footers (TGA) and
// for damaged ones.
TEST(Recognition, SameVerdictAsTheLibraryReadingTheFile) {
  testpaths::TempFolder dir("verdict");
  std::vector<std::string> files;
  for (const char* size : {"small", "large"})
    for (const auto& entry : fs::directory_iterator(Picture(size)))
      files.push_back(entry.path().string());
  for (const auto& entry :
       fs::directory_iterator(std::string(VT_SOURCE_DIR) + "/manager/background/testdata"))
    files.push_back(entry.path().string());
  // The temporary stream closes at the end of its statement, so the file is complete on disk
  // before anything reads it.
  auto write = [&](const char* name, const Bytes& bytes) {
    std::string path = dir / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    files.push_back(path);
  };
  write("empty.png", {});
  write("one.bmp", {'B'});
  Bytes png = ReadAll(Picture("small/picture.png"));
  // Twelve bytes hold the 8-byte PNG signature and the length field of the first chunk, and
  // nothing of the picture.
  write("cut.png", Bytes(png.begin(), png.begin() + 12));
  // Zeros are no TGA, but a TGA 2.0 footer names them one from the end of
  // the file, far past its head.
  Bytes zeros(10000, 0);
  write("zeros.tga", zeros);
  // Eight zero bytes for the two offsets, 17 characters of signature and the closing zero make the
  // 26 bytes of the footer. That closing zero is the literal's own terminator, which sizeof
  // counts.
  const char footer[] = "\0\0\0\0\0\0\0\0TRUEVISION-XFILE.";
  zeros.insert(zeros.end(), footer, footer + sizeof footer);
  write("footer.tga", zeros);
  // Proves that the library does find the footer. Otherwise both sides could agree on "unknown"
  // and the case would show nothing.
  ASSERT_EQ(FreeImage_GetFileType(files.back().c_str(), 0), FIF_TARGA);

  for (const std::string& path : files) {
    std::string name = fs::path(path).filename().string();
    if (!HasPictureExtension(name.c_str()))
      name = "x.tga";  // the fuzzer's inputs: any accepted name
    // The library also answers FIF_UNKNOWN for a file it does not recognise, so a file that is not
    // listed compares equal to that verdict.
    int format = FIF_UNKNOWN;
    AddImageFile(name.c_str(), path.c_str(), [&](int f, const char*, const char*) { format = f; });
    EXPECT_EQ(format, FreeImage_GetFileType(path.c_str(), 0)) << path;
  }
}

TEST(Recognition, PathsTooLongForTheRecordAreNotListed) {
  // With the extension the path has 304 characters, while the display name stays short and
  // acceptable. No callback is passed, because a refused picture must not reach one.
  std::string longPath(300, 'a');
  longPath += ".png";
  EXPECT_EQ(AddImageFile("a.png", longPath.c_str(), nullptr), 0);
}

TEST(OutputPath, NamesFollowTheSourceFileName) {
  struct Case {
    const char* folder;
    const char* source;
    const char* want;
  };
  // Only the last dot of the file name starts the extension, so beach.day.JPG keeps "beach.day". A
  // dot in a folder name does not count, as my.pictures\noext shows, and both kinds of separator
  // are understood.
  const Case cases[] = {
      {"F:\\BACKGROUND", "C:\\Pictures\\beach.day.JPG", "F:\\BACKGROUND\\beach.day.ebj"},
      {"F:\\BACKGROUND", "C:\\photo.final.JPG", "F:\\BACKGROUND\\photo.final.ebj"},
      {"F:\\BACKGROUND", "C:\\IMAGE.PNG", "F:\\BACKGROUND\\IMAGE.ebj"},
      {"F:\\BACKGROUND", "C:\\my.pictures\\noext", "F:\\BACKGROUND\\noext.ebj"},
      {"/card/BACKGROUND", "/home/pics/a.png", "/card/BACKGROUND/a.ebj"},
  };
  for (const Case& c : cases) EXPECT_EQ(EbjOutputPath(c.folder, c.source), c.want);
}

TEST(Conversion, PortraitIsStretchedToFillTheFrame) {
  testpaths::TempFolder out("portrait");
  ImageItemData item = Item(Picture("portrait.png"));
  ASSERT_EQ(ConvertToEbj(out.path().c_str(), &item), 1);
  Bytes f = ReadAll(out / "portrait.ebj");
  ASSERT_GT(f.size(), kEbjHeaderBytes);
  FIMEMORY* mem = FreeImage_OpenMemory(f.data() + kEbjHeaderBytes,
                                       static_cast<DWORD>(f.size() - kEbjHeaderBytes));
  FIBITMAP* dib = FreeImage_LoadFromMemory(FIF_JPEG, mem, 0);
  ASSERT_NE(dib, nullptr);
  // FreeImage numbers rows from the bottom, so y counted from the top is turned round: y = 2 reads
  // row 573.
  auto pixel = [&](unsigned x, unsigned y) {
    RGBQUAD q;
    FreeImage_GetPixelColor(dib, x, 575 - y, &q);
    return q;
  };
  // Red on the left, blue on the right, from the top row to the bottom row:
  // no letterbox, no crop.
  for (unsigned y : {2u, 288u, 573u}) {
    // Columns 20 and 700 lie near the edges of the 720 wide frame, where bars beside an
    // unstretched portrait would show. The loose colour limits leave room for JPEG loss.
    RGBQUAD left = pixel(20, y), right = pixel(700, y);
    EXPECT_GT(left.rgbRed, 200) << y;
    EXPECT_LT(left.rgbBlue, 60) << y;
    EXPECT_GT(right.rgbBlue, 200) << y;
    EXPECT_LT(right.rgbRed, 60) << y;
  }
  FreeImage_Unload(dib);
  FreeImage_CloseMemory(mem);
}

TEST(Conversion, SameBaseNameAndRepeatedRunsReplaceTheFile) {
  testpaths::TempFolder src("src"), out("out");
  fs::copy_file(Picture("small/picture.jpg"), src / "a.jpg");
  fs::copy_file(Picture("large/picture.png"), src / "a.png");
  ImageItemData jpg = Item(src / "a.jpg"), png = Item(src / "a.png");
  // The PNG goes first and the JPEG second, both to a.ebj. The first two results must differ to
  // show a replacement, and the third must equal the second byte for byte to show that nothing was
  // appended.
  ASSERT_EQ(ConvertToEbj(out.path().c_str(), &png), 1);
  Bytes first = ReadAll(out / "a.ebj");
  ASSERT_EQ(ConvertToEbj(out.path().c_str(), &jpg), 1);
  Bytes second = ReadAll(out / "a.ebj");
  ASSERT_EQ(ConvertToEbj(out.path().c_str(), &jpg), 1);
  Bytes third = ReadAll(out / "a.ebj");
  EXPECT_NE(first, second) << "the later conversion replaced the earlier one";
  EXPECT_EQ(second, third) << "converted twice: replaced, not appended";
  ExpectEbj(out / "a.ebj");
}

TEST(Conversion, FailuresLeaveNoFileAndTraceFail) {
  vt::SetTraceSink(RecordTrace);
  // The list is shared by the whole program, so older lines would upset the count and the indexes
  // checked below.
  g_traces.clear();
  testpaths::TempFolder out("fail");
  ImageItemData good = Item(Picture("small/picture.png"));

  // The folder is never created, so this call fails on the output side while its picture is good.
  std::string missingFolder = out / "no-such-folder";
  EXPECT_EQ(ConvertToEbj(missingFolder.c_str(), &good), 0);

  // A damaged picture: a PNG cut after its header.
  Bytes png = ReadAll(Picture("small/picture.png"));
  {
    std::ofstream(out / "cut.png", std::ios::binary).write(reinterpret_cast<char*>(png.data()), 60);
  }
  // The copy keeps the PNG format and changes only the path, so the failure comes from reading the
  // picture and not from an unknown format.
  ImageItemData cut = good;
  std::snprintf(cut.path, sizeof cut.path, "%s", (out / "cut.png").c_str());
  EXPECT_EQ(ConvertToEbj(out.path().c_str(), &cut), 0);
  EXPECT_FALSE(fs::exists(out / "cut.ebj"));

  // A file gone since it was listed.
  ImageItemData gone = good;
  std::snprintf(gone.path, sizeof gone.path, "%s", (out / "gone.png").c_str());
  EXPECT_EQ(ConvertToEbj(out.path().c_str(), &gone), 0);

  EXPECT_EQ(ConvertToEbj(nullptr, &good), 0);
  EXPECT_EQ(ConvertToEbj(out.path().c_str(), nullptr), 0);
  ASSERT_EQ(ConvertToEbj(out.path().c_str(), &good), 1);
  // The sink goes before the ASSERTs on the lines, so that an early return cannot leave it
  // installed for later tests.
  vt::SetTraceSink(nullptr);

  // Four calls leave a line: the missing folder, the cut picture, the vanished one and the good
  // one. The two calls with a null argument leave none.
  ASSERT_EQ(g_traces.size(), 4u) << "no trace line for a missing argument";
  EXPECT_EQ(g_traces[0], "CONV IMG = " + missingFolder + testpaths::kSep + "picture.ebj fail~\n");
  EXPECT_EQ(g_traces[1], "CONV IMG = " + (out / "cut.ebj") + " fail~\n");
  EXPECT_EQ(g_traces[3], "CONV IMG = " + (out / "picture.ebj") + " ok~\n");
  // The good one's file, beside the damaged source: no other file made.
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(out.path()))
    files.push_back(e.path().filename().string());
  // A directory is listed in no particular order, so the names are sorted before they are
  // compared.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"cut.png", "picture.ebj"}));
  ExpectEbj(out / "picture.ebj");
}

TEST(Conversion, XbmWithAnOverlongHeaderLineIsRefused) {
  // Found by fuzzing: FreeImage's XBM reader overruns its line buffer here.
  std::string bad = testpaths::Native(std::string(VT_SOURCE_DIR) +
                                      "/manager/background/testdata/freeimage-xbm-long-line.bin");
  testpaths::TempFolder out("xbm");
  ImageItemData item{};
  // The format is set by hand, so the file is tried as XBM whatever its name or content would
  // suggest.
  item.format = FIF_XBM;
  std::snprintf(item.path, sizeof item.path, "%s", bad.c_str());
  EXPECT_EQ(ConvertToEbj(out.path().c_str(), &item), 0);
  // A plain XBM still converts.
  std::string good = out / "small.xbm";
  // Eight pixels by two rows at one bit per pixel need one byte per row, hence the two values.
  std::ofstream(good) << "#define small_width 8\n#define small_height 2\n"
                         "static char small_bits[] = {\n0xff, 0x81 };\n";
  ImageItemData ok = Item(good);
  ASSERT_EQ(ok.format, FIF_XBM);
  EXPECT_EQ(ConvertToEbj(out.path().c_str(), &ok), 1);
}

// Pictures whose header claims more pixels than any photo needs are refused
// before the library allocates them; large valid photos still convert.
TEST(SizeBound, OversizedHeadersAreRefusedValidLargePhotosConvert) {
  testpaths::TempFolder out("bound");
  auto testdata = [](const char* name) {
    return testpaths::Native(std::string(VT_SOURCE_DIR) + "/manager/background/testdata/" + name);
  };
  // The fuzzer's inputs: the first byte chose the file name, the rest is the file.
  auto fuzzInput = [&](const char* name, const char* as) {
    // The first byte is dropped on writing, so what lands on disk is the bare picture file under
    // the name the caller chose.
    Bytes all = ReadAll(testdata(name));
    std::string path = out / as;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<char*>(all.data() + 1), all.size() - 1);
    return path;
  };
  std::string tga = fuzzInput("freeimage-tga-huge-size.bin", "huge.tga");
  std::string pnm = fuzzInput("freeimage-pnm-huge-size.bin", "huge.png");
  // A GIF whose first image claims 65535 x 65535 pixels.
  std::string gif = out / "huge.gif";
  {
    // The logical screen is only 1 x 1. The four 0xFF bytes in the image descriptor give the 65535
    // x 65535, about 4.29 billion pixels, so a check of the screen size alone would let this file
    // through.
    const uint8_t bytes[] = {
        'G',  'I', 'F', '8', '9', 'a',  1,    0,    1,    0, 0, 0, 0,    0x21, 0xF9, 4,
        0,    0,   0,   0,   0,  // graphic control extension
        0x2C, 0,   0,   0,   0,   0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 2, 0x4C, 0x01, 0,    0x3B};
    std::ofstream(gif, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }
  struct Case {
    std::string path;
    int format;
  };
  const Case refused[] = {
      {tga, FIF_TARGA},
      {pnm, FreeImage_GetFileType(pnm.c_str(), 0)},  // a PPM by content
      {testdata("freeimage-xbm-long-line.bin"), FIF_XBM},
      {gif, FreeImage_GetFileType(gif.c_str(), 0)},
  };
  for (const Case& c : refused) {
    // An unknown format might be refused for that reason alone, so each case must first have a
    // real one.
    ASSERT_NE(c.format, FIF_UNKNOWN) << c.path;
    // The bound is asked directly and then through the conversion, which shows that ConvertToEbj
    // refuses the same files.
    EXPECT_FALSE(PictureSizeWithinBound(c.format, c.path.c_str())) << c.path;
    ImageItemData item{};
    item.format = c.format;
    std::snprintf(item.path, sizeof item.path, "%s", c.path.c_str());
    EXPECT_EQ(ConvertToEbj(out.path().c_str(), &item), 0) << c.path;
  }
  for (const char* name :
       {"small/picture.gif", "large/picture.tga", "large/picture.psd", "large/picture-12000.jpg"}) {
    ImageItemData item = Item(Picture(name));
    EXPECT_TRUE(PictureSizeWithinBound(item.format, item.path)) << name;
  }
  // Passing the bound is not enough: the largest photo must also come out as a complete, valid
  // EBJ.
  ImageItemData big = Item(Picture("large/picture-12000.jpg"));
  ASSERT_EQ(ConvertToEbj(out.path().c_str(), &big), 1);
  ExpectEbj(out / "picture-12000.ebj");
}

// --- decoding at the size shown ----------------------------------------------

TEST(JpegScaleTest, LargestScaleThatStillCoversTheShownSize) {
  struct Case {
    uint32_t width, height, shownWidth, shownHeight;
    int scale;
  };
  // The scales are 1, 2, 4 and 8, and a reduced side is rounded up. 5759 / 8 = 719.9 and 4601 / 8
  // = 575.1 become 720 x 576, which still covers the frame, but 5752 / 8 is exactly 719, so that
  // picture falls back to 4.
  const Case cases[] = {
      {4000, 3000, 720, 576, 4},  // 1000 x 750; at 1/8 only 500 wide
      {3000, 4000, 720, 576, 4},  // portrait: 750 x 1000
      {5760, 4608, 720, 576, 8},  // exactly 720 x 576 at 1/8
      {5759, 4601, 720, 576, 8},  // rounded up: still 720 x 576
      {5752, 4608, 720, 576, 4},  // 719 wide at 1/8
      {1600, 1200, 720, 576, 2},  // 800 x 600
      {1500, 1000, 720, 576, 1},  // 500 high at 1/2
      {100, 100, 720, 576, 1},    // smaller than shown: in full
      {4000, 500, 720, 576, 1},   // shown higher than it is: no row to spare
      {4000, 3000, 350, 420, 4},  // a preview area: 1000 x 750
      {4000, 3000, 0, 0, 8},      // nothing shown
      {7, 5, 720, 576, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(JpegScale(c.width, c.height, c.shownWidth, c.shownHeight), c.scale)
        << c.width << "x" << c.height << " shown at " << c.shownWidth << "x" << c.shownHeight;
}

TEST(LoadForSize, JpegsDecodeReducedOtherFormatsInFull) {
  struct Case {
    const char* name;
    uint32_t shownWidth, shownHeight;
    unsigned width, height;  // decoded
    int scale;
  };
  // The reduction shows in the decoded size: 4000 x 3000 at scale 4 gives 1000 x 750. The large
  // PNG stays at 1600 x 1200 for the same shown size, since only JPEGs are decoded reduced.
  const Case cases[] = {
      {"large/picture-4000.jpg", 720, 576, 1000, 750, 4},
      {"large/picture-4000.jpg", 4000, 3000, 4000, 3000, 1},
      {"large/picture-12000.jpg", 720, 576, 1500, 1125, 8},
      {"large/picture.jpg", 720, 576, 800, 600, 2},
      {"large/picture.png", 720, 576, 1600, 1200, 1},
      {"small/picture.jpg", 720, 576, 100, 100, 1},
  };
  for (const Case& c : cases) {
    ImageItemData item = Item(Picture(c.name));
    DecodedPicture decoded;
    FreeImageBitmap dib =
        LoadPictureForSize(item.format, item.path, c.shownWidth, c.shownHeight, &decoded);
    ASSERT_NE(dib, nullptr) << c.name;
    EXPECT_EQ(FreeImage_GetWidth(dib.get()), c.width) << c.name;
    EXPECT_EQ(FreeImage_GetHeight(dib.get()), c.height) << c.name;
    EXPECT_EQ(decoded.scale, c.scale) << c.name;
  }
  // A load that fails returns null and leaves the scale at 1, so the scale alone does not tell
  // whether a picture was loaded.
  DecodedPicture decoded;
  EXPECT_EQ(LoadPictureForSize(FIF_JPEG, "no-such-picture.jpg", 720, 576, &decoded), nullptr);
  EXPECT_EQ(decoded.scale, 1);
}

// The payload of an EBJ made from a picture decoded at a quarter of its size
// beside the full-size decoding's: the pixels differ, by little.
TEST(LoadForSize, ReducedDecodingKeepsTheFrameWithin40DbOfTheFullOne) {
  testpaths::TempFolder out("reduced");
  ImageItemData item = Item(Picture("large/picture-4000.jpg"));
  ASSERT_EQ(ConvertToEbj(out.path().c_str(), &item), 1);
  Bytes ebj = ReadAll(out / "picture-4000.ebj");
  ASSERT_GT(ebj.size(), kEbjHeaderBytes);

  // The conversion as it is without the size: full decoding, then the same steps.
  FIBITMAP* full = FreeImage_Load(FIF_JPEG, item.path, 0);
  ASSERT_NE(full, nullptr);
  // The reference must take the same steps in the same order as the conversion, or the comparison
  // would measure more than the reduced decoding.
  FIBITMAP* scaled = FreeImage_Rescale(full, kEbjWidth, kEbjHeight, FILTER_BILINEAR);
  FreeImage_Unload(full);
  FIBITMAP* reference = FreeImage_ConvertTo24Bits(scaled);
  FreeImage_Unload(scaled);
  FIMEMORY* mem = FreeImage_OpenMemory(nullptr, 0);
  // The reference goes through a JPEG round trip as well, so both pictures carry compression loss
  // and the difference comes mainly from the decoding.
  ASSERT_TRUE(FreeImage_SaveToMemory(FIF_JPEG, reference, mem, JPEG_DEFAULT));
  FreeImage_Unload(reference);
  // Saving leaves the position at the end of the stream. Loading reads from the current position,
  // so it has to go back to the start.
  FreeImage_SeekMemory(mem, 0, SEEK_SET);
  FIBITMAP* before = FreeImage_LoadFromMemory(FIF_JPEG, mem, 0);
  FreeImage_CloseMemory(mem);
  FIMEMORY* payload = FreeImage_OpenMemory(ebj.data() + kEbjHeaderBytes,
                                           static_cast<DWORD>(ebj.size() - kEbjHeaderBytes));
  FIBITMAP* now = FreeImage_LoadFromMemory(FIF_JPEG, payload, 0);
  FreeImage_CloseMemory(payload);
  ASSERT_NE(before, nullptr);
  ASSERT_NE(now, nullptr);

  double squares = 0;
  for (int y = 0; y < kEbjHeight; ++y) {
    const BYTE* a = FreeImage_GetScanLine(before, y);
    const BYTE* b = FreeImage_GetScanLine(now, y);
    // Three bytes per pixel. The bytes are promoted to int before the subtraction, so a negative
    // difference squares correctly.
    for (int x = 0; x < kEbjWidth * 3; ++x) squares += (a[x] - b[x]) * (a[x] - b[x]);
  }
  FreeImage_Unload(before);
  FreeImage_Unload(now);
  // The mean runs over 720 x 576 x 3 = 1,244,160 samples. The 40 dB limit corresponds to a mean
  // squared error of about 6.5, or some 2.5 levels out of 255.
  double psnr = 10 * std::log10(255.0 * 255.0 / (squares / (kEbjWidth * kEbjHeight * 3)));
  std::printf("reduced against full decoding: PSNR %.1f dB\n", psnr);
  EXPECT_GE(psnr, 40.0);
  // Identical pictures have no error and give an infinite ratio, so this upper limit fails if the
  // reduced path was not taken at all.
  EXPECT_LT(psnr, 99.0) << "the picture was decoded reduced";
}

TEST(EbjHeader, LengthAndByteSum) {
  uint8_t h[kEbjHeaderBytes];
  FillEbjHeader(h, nullptr, 0);
  EXPECT_EQ(std::memcmp(h, "VTSDBG\0\0\0\0\0\0\0\0\0\0", 16), 0) << "empty payload";
  // The size needs more than 16 bits, and 0xFF bytes show that the sum treats them as unsigned:
  // 70000 x 255 = 17,850,000, where signed bytes would count as -1.
  Bytes payload(70000, 0xFF);
  FillEbjHeader(h, payload.data(), static_cast<uint32_t>(payload.size()));
  EXPECT_EQ(Le32(h + 8), 70000u);
  EXPECT_EQ(Le32(h + 12), 70000u * 255u);
}

#ifndef _WIN32
TEST(Conversion, WriteErrorLeavesNoFile) {
  testpaths::TempFolder out("full");
  ImageItemData item = Item(Picture("large/picture.png"));
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // Going over the file size limit raises SIGXFSZ, which ends the process by default. Once it is
  // ignored, the write fails with an error that the conversion can handle.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit limited = old;
  // Only the soft limit is lowered, because an unprivileged process could not raise a lowered hard
  // limit again.
  limited.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &limited);
  int result = ConvertToEbj(out.path().c_str(), &item);
  // The limit covers the whole process, so it is lifted before the checks, which may write to a
  // report file of their own.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(fs::exists(out / "picture.ebj"));
}

// ImageMagick's view of the payload.
TEST(Conversion, IdentifySeesA720x576BaselineJpegOfQuality75) {
  testpaths::TempFolder out("identify");
  ImageItemData item = Item(Picture("large/picture-4000.jpg"));
  ASSERT_EQ(ConvertToEbj(out.path().c_str(), &item), 1);
  Bytes f = ReadAll(out / "picture-4000.ebj");
  std::string jpg = out / "payload.jpg";
  std::ofstream(jpg, std::ios::binary)
      .write(reinterpret_cast<char*>(f.data() + kEbjHeaderBytes), f.size() - kEbjHeaderBytes);
  // The path is quoted for the shell. If identify is not installed the output is empty and the
  // comparison below fails.
  std::string cmd = "identify -format '%m %w %h %Q %[interlace] %[colorspace]' '" + jpg + "'";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[256] = {};
  size_t n = fread(buf, 1, sizeof buf - 1, p);
  pclose(p);
  EXPECT_EQ(std::string(buf, n), "JPEG 720 576 75 None sRGB");
}

// The fuzzer's findings in FreeImage, in the fuzzer's input form (the first
// byte picks the name .jpg, .png, .tga or .psd; the rest is the file),
// converted as listed under that name and as recognised by content. Each is
// refused, leaves no EBJ behind and stays within a modest amount of memory:
// the two huge-size headers claim pictures of several gigabytes.
class FuzzFindings : public ::testing::TestWithParam<const char*> {};

TEST_P(FuzzFindings, RefusedWithNothingWrittenAndMemoryBounded) {
  // Both arrays are indexed by the same value and must stay in step. A first byte of 6 gives 6 % 4
  // = 2, so input.tga with FIF_TARGA.
  const char* const kNames[] = {"input.jpg", "input.png", "input.tga", "input.psd"};
  const FREE_IMAGE_FORMAT kFormats[] = {FIF_JPEG, FIF_PNG, FIF_TARGA, FIF_PSD};
  Bytes in = ReadAll(
      testpaths::Native(std::string(VT_SOURCE_DIR) + "/manager/background/testdata/" + GetParam()));
  ASSERT_GT(in.size(), 1u);
  testpaths::TempFolder out("finding");
  int which = in[0] % 4;
  std::string path = out / kNames[which];
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<char*>(in.data() + 1), in.size() - 1);

  // In a child process, so that its peak memory is its own.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Room for 512 MB more than is mapped now: a bigger request fails, and
    // FreeImage says so.
    long pages = 0;
    // The first field of statm is the total mapped size in pages.
    std::ifstream("/proc/self/statm") >> pages;
    // With 50,000 pages of 4096 bytes mapped, the limit is 204,800,000 + 536,870,912 = 741,670,912
    // bytes.
    rlim_t limit = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (512ull << 20);
    rlimit as{limit, limit};
    setrlimit(RLIMIT_AS, &as);
    // Static because the message handler is a plain function pointer, so its lambda cannot capture
    // a local variable.
    static bool refusedMemory = false;
    FreeImage_SetOutputMessage([](FREE_IMAGE_FORMAT, const char* message) {
      if (std::strstr(message, "allocation failed")) refusedMemory = true;
    });
    ImageItemData item{};
    item.format = kFormats[which];
    std::snprintf(item.path, sizeof item.path, "%s", path.c_str());
    // Counts successes: one attempt with the format that goes with the name, and a second if the
    // listing recognises the content. The result is 0 to 2, and 0 is expected.
    int converted = ConvertToEbj(out.path().c_str(), &item);
    AddImageFile(kNames[which], path.c_str(), [&](int format, const char*, const char*) {
      item.format = format;
      converted += ConvertToEbj(out.path().c_str(), &item);
    });
    // _exit skips the cleanup and buffered output inherited from the parent's test run. The code
    // 100 cannot be mistaken for a count of conversions.
    _exit(refusedMemory ? 100 : converted);
  }
  int status = 0;
  rusage usage{};
  // wait4 reports the resources of this one child, not a total over all children so far.
  ASSERT_EQ(wait4(child, &status, 0, &usage), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the conversion crashed: signal " << WTERMSIG(status);
  ASSERT_NE(WEXITSTATUS(status), 100) << "asked for more than 512 MB";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "refused";
  // Linux gives ru_maxrss in kilobytes, hence the division. This limits memory really touched,
  // while the 512 MB above limits address space.
  EXPECT_LT(usage.ru_maxrss / 1024, 256) << "megabytes at the peak";
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(out.path()))
    left.push_back(e.path().filename().string());
  // The source file must be the only entry, so a partly written EBJ would fail here too.
  EXPECT_EQ(left, std::vector<std::string>{kNames[which]}) << "nothing written";
}

INSTANTIATE_TEST_SUITE_P(Freeimage, FuzzFindings,
                         ::testing::Values("freeimage-png-leak.bin", "freeimage-pnm-huge-size.bin",
                                           "freeimage-tga-huge-size.bin"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           std::string n = i.param;
                           // The prefix has 10 characters and the suffix 4. freeimage-png-leak.bin
                           // has 22, so 22 - 14 = 8 are kept: png-leak, which then becomes
                           // png_leak.
                           n = n.substr(10, n.size() - 14);  // between "freeimage-" and ".bin"
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });
#endif

}  // namespace
