#include "manager/background/ebj.h"

#ifdef _WIN32
#include <windows.h>  // FreeImage.h wants the Windows types first
#endif
#include <FreeImage.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/file.h"
#include "common/trace.h"

namespace {

const char* const kPictureExtensions[] = {"bmp", "gif", "jp2",  "jpg", "jif", "jpeg",
                                          "jpe", "mng", "pcd",  "pcx", "png", "psd",
                                          "tga", "targa", "tif", "tiff"};

bool EqualsIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return *a == *b;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

struct BitmapDeleter {
  void operator()(FIBITMAP* b) const { FreeImage_Unload(b); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

struct MemoryDeleter {
  void operator()(FIMEMORY* m) const { FreeImage_CloseMemory(m); }
};
using MemoryStream = std::unique_ptr<FIMEMORY, MemoryDeleter>;

// Creates the file and writes header and payload; on any failure nothing is
// left under that name.
bool WriteEbjFile(const std::string& path, const uint8_t* header, const uint8_t* payload,
                  uint32_t length) {
  std::FILE* f = vt::OpenForWriteExclusive(path.c_str());
  if (!f) return false;
  bool ok = std::fwrite(header, 1, kEbjHeaderBytes, f) == kEbjHeaderBytes;
  if (ok && length) ok = std::fwrite(payload, 1, length, f) == length;
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) std::remove(path.c_str());
  return ok;
}

// FreeImage's XBM reader writes one byte past its 512-byte line buffer when a
// header line is 512 bytes or longer (it refuses lines of 511 itself). Such a
// file is no XBM it could load, so it is refused before the library sees it.
bool XbmHeaderLinesFit(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  bool fit = true;
  std::string line;
  for (int c; (c = std::fgetc(f)) != EOF;) {
    if (c != '\n') {
      line += static_cast<char>(c);
      if (line.size() >= 511) {
        fit = false;
        break;
      }
      continue;
    }
    if (line.compare(0, 6, "static") == 0) break;  // the declaration: the header ends
    line.clear();
  }
  std::fclose(f);
  return fit;
}

// Load, stretch to 720x576 (the aspect ratio is not kept), 24-bit colour.
// At most two full bitmaps are alive at any time.
Bitmap LoadFramePicture(const ImageItemData& item) {
  if (item.format == FIF_XBM && !XbmHeaderLinesFit(item.path)) return nullptr;
  Bitmap source(FreeImage_Load(static_cast<FREE_IMAGE_FORMAT>(item.format), item.path, 0));
  if (!source) return nullptr;
  Bitmap scaled(FreeImage_Rescale(source.get(), kEbjWidth, kEbjHeight, FILTER_BILINEAR));
  source.reset();
  if (!scaled) return nullptr;
  Bitmap rgb(FreeImage_ConvertTo24Bits(scaled.get()));
  return rgb;  // `scaled` is freed on the way out
}

}  // namespace

bool HasPictureExtension(const char* name) {
  if (!name) return false;
  const char* dot = std::strrchr(name, '.');
  if (!dot) return false;
  for (const char* ext : kPictureExtensions)
    if (EqualsIgnoringCase(dot + 1, ext)) return true;
  return false;
}

int AddImageFile(const char* name, const char* path, const InsertImageItemFn& insertImageItem) {
  if (!name || !path || !HasPictureExtension(name)) return 0;
  if (std::strlen(path) >= static_cast<size_t>(kImagePathChars)) return 0;
  FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path, 0);
  if (format == FIF_UNKNOWN) return 0;
  if (insertImageItem) insertImageItem(format, name, path);
  return 1;
}

std::string EbjOutputPath(const char* folder, const char* sourcePath) {
  std::string src = sourcePath ? sourcePath : "";
  size_t slash = std::string::npos;
  for (size_t i = src.size(); i-- > 0;) {
    if (IsSeparator(src[i])) {
      slash = i;
      break;
    }
  }
  size_t dot = src.rfind('.');
  std::string part;
  if (slash == std::string::npos) {
    part = std::string(1, '\\');
    part += src.substr(0, dot);
  } else {
    size_t end = (dot != std::string::npos && dot > slash) ? dot : src.size();
    part = src.substr(slash, end - slash);
  }
  return std::string(folder ? folder : "") + part + ".ebj";
}

void FillEbjHeader(uint8_t header[kEbjHeaderBytes], const uint8_t* payload, uint32_t length) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < length; ++i) sum += payload[i];
  std::memset(header, 0, kEbjHeaderBytes);
  std::memcpy(header, "VTSDBG", 6);
  for (int i = 0; i < 4; ++i) {
    header[8 + i] = static_cast<uint8_t>(length >> (8 * i));
    header[12 + i] = static_cast<uint8_t>(sum >> (8 * i));
  }
}

int ConvertToEbj(const char* folder, const ImageItemData* item) {
  if (!folder || !item) return 0;
  std::string outPath = EbjOutputPath(folder, item->path);
  int result = 0;
  if (Bitmap rgb = LoadFramePicture(*item)) {
    MemoryStream mem(FreeImage_OpenMemory(nullptr, 0));
    if (mem) {
      FreeImage_SaveToMemory(FIF_JPEG, rgb.get(), mem.get(), JPEG_DEFAULT);
      rgb.reset();
      BYTE* data = nullptr;
      DWORD size = 0;
      if (!FreeImage_AcquireMemory(mem.get(), &data, &size) || !data) size = 0;
      uint8_t header[kEbjHeaderBytes];
      FillEbjHeader(header, data, size);
      result = WriteEbjFile(outPath, header, data, size) ? 1 : 0;
    }
  }
  vt::CoreTrace("CONV IMG = %s %s\n", outPath.c_str(), result ? "ok~" : "fail~");
  return result;
}
