// libFuzzer target: ConvertToEbj on arbitrary files named .jpg, .png, .tga or
// .psd (the first input byte picks the name), loaded as the name says, as a
// picture listed under that name would be, and through content recognition.
#include <FreeImage.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "manager/background/ebj.h"

namespace {
struct Library {
  Library() { FreeImage_Initialise(FALSE); }
} g_library;

const char* const kExtensions[] = {"jpg", "png", "tga", "psd"};
const FREE_IMAGE_FORMAT kFormats[] = {FIF_JPEG, FIF_PNG, FIF_TARGA, FIF_PSD};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  int which = data[0] % 4;
  std::string dir = "/tmp/vt-fuzz-ebj-" + std::to_string(getpid());
  static const bool made = std::filesystem::create_directories(dir);
  (void)made;
  std::string name = std::string("input.") + kExtensions[which];
  std::string path = dir + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);

  ImageItemData item{};
  item.format = kFormats[which];
  std::snprintf(item.path, sizeof item.path, "%s", path.c_str());
  ConvertToEbj(dir.c_str(), &item);
  AddImageFile(name.c_str(), path.c_str(), [&](int format, const char*, const char*) {
    item.format = format;
    ConvertToEbj(dir.c_str(), &item);
  });
  std::remove(path.c_str());
  std::remove((dir + "/input.ebj").c_str());
  return 0;
}
