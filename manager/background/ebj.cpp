#include "manager/background/ebj.h"

#ifdef _WIN32
#include <windows.h>  // FreeImage.h wants the Windows types first
#endif
#include <FreeImage.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/file.h"
#include "common/trace.h"

namespace {

const char* const kPictureExtensions[] = {"bmp", "gif",   "jp2", "jpg", "jif", "jpeg",
                                          "jpe", "mng",   "pcd", "pcx", "png", "psd",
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

using Bitmap = FreeImageBitmap;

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

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The size of a GIF's first image, from its image descriptor (the library
// allocates the first frame at that size and offers no header-only loading
// for GIF). False when the file ends before the descriptor.
bool GifFirstImageSize(const char* path, uint32_t* width, uint32_t* height) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(f, std::fclose);
  uint8_t head[13];
  if (std::fread(head, 1, sizeof head, f) != sizeof head) return false;
  if (head[10] & 0x80) std::fseek(f, 3L << ((head[10] & 7) + 1), SEEK_CUR);  // global colours
  for (;;) {
    int c = std::fgetc(f);
    if (c == 0x2C) {  // image descriptor: left, top, width, height
      uint8_t d[8];
      if (std::fread(d, 1, sizeof d, f) != sizeof d) return false;
      *width = Le16(d + 4);
      *height = Le16(d + 6);
      return true;
    }
    if (c != 0x21 || std::fgetc(f) == EOF) return false;  // only extensions may come first
    for (int n; (n = std::fgetc(f)) > 0;) std::fseek(f, n, SEEK_CUR);  // sub-blocks
    if (std::feof(f)) return false;
  }
}

bool SizeWithinBound(uint64_t width, uint64_t height, uint64_t bitsPerPixel) {
  if (width > kMaxPictureSide || height > kMaxPictureSide) return false;
  uint64_t pitch = ((width * bitsPerPixel + 31) / 32) * 4;
  return pitch * height <= kMaxPicturePixelBytes;
}

// The picture's size from its header, when the format tells it without
// loading the pixels; zero otherwise. False when the picture may not be
// loaded in full.
bool ReadPictureSize(FREE_IMAGE_FORMAT fif, const char* path, uint32_t* width, uint32_t* height) {
  *width = *height = 0;
  if (fif == FIF_XBM) return XbmHeaderLinesFit(path);
  if (fif == FIF_GIF)
    return GifFirstImageSize(path, width, height) && SizeWithinBound(*width, *height, 8);
  if (!FreeImage_FIFSupportsNoPixels(fif)) return true;
  Bitmap header(FreeImage_Load(fif, path, FIF_LOAD_NOPIXELS));
  if (!header) return false;  // the full load would fail as well
  *width = FreeImage_GetWidth(header.get());
  *height = FreeImage_GetHeight(header.get());
  return SizeWithinBound(*width, *height, FreeImage_GetBPP(header.get()));
}

// Load, stretch to 720x576 (the aspect ratio is not kept), 24-bit colour.
// At most two full bitmaps are alive at any time.
Bitmap LoadFramePicture(const ImageItemData& item) {
  Bitmap source = LoadPictureForSize(item.format, item.path, kEbjWidth, kEbjHeight);
  if (!source) return nullptr;
  Bitmap scaled(FreeImage_Rescale(source.get(), kEbjWidth, kEbjHeight, FILTER_BILINEAR));
  source.reset();
  if (!scaled) return nullptr;
  Bitmap rgb(FreeImage_ConvertTo24Bits(scaled.get()));
  return rgb;  // `scaled` is freed on the way out
}

// The library's content recognition asks each format in turn, and each
// seeks back to the start and reads a few bytes. Through the C library's
// stream every such seek drops the buffer and the next read goes to the
// system again (costly under Wine). The file's head is read once here and
// the questions are answered from it; anything past it (a footer, a far
// offset) is read from the file as it would have been.
class FileHead {
 public:
  static constexpr long kHeadBytes = 4096;

  explicit FileHead(const char* path) : m_file(std::fopen(path, "rb")) {
    if (m_file) m_have = static_cast<long>(std::fread(m_head, 1, sizeof m_head, m_file));
  }
  ~FileHead() {
    if (m_file) std::fclose(m_file);
  }
  FileHead(const FileHead&) = delete;
  FileHead& operator=(const FileHead&) = delete;

  FREE_IMAGE_FORMAT Recognise() {
    if (!m_file) return FIF_UNKNOWN;
    FreeImageIO io{Read, Write, Seek, Tell};
    return FreeImage_GetFileTypeFromHandle(&io, this, 0);
  }

 private:
  static unsigned DLL_CALLCONV Read(void* buffer, unsigned size, unsigned count, fi_handle handle) {
    auto* self = static_cast<FileHead*>(handle);
    if (size == 0) return 0;
    const unsigned long long want = static_cast<unsigned long long>(size) * count;
    unsigned long long got = 0;
    auto* out = static_cast<unsigned char*>(buffer);
    if (self->m_pos < self->m_have) {
      got = std::min<unsigned long long>(
          want, static_cast<unsigned long long>(self->m_have - self->m_pos));
      std::memcpy(out, self->m_head + self->m_pos, static_cast<size_t>(got));
      self->m_pos += static_cast<long>(got);
    }
    if (got < want && self->m_pos >= self->m_have &&
        std::fseek(self->m_file, self->m_pos, SEEK_SET) == 0) {
      size_t more = std::fread(out + got, 1, static_cast<size_t>(want - got), self->m_file);
      got += more;
      self->m_pos += static_cast<long>(more);
    }
    return static_cast<unsigned>(got / size);
  }
  static unsigned DLL_CALLCONV Write(void*, unsigned, unsigned, fi_handle) { return 0; }
  static int DLL_CALLCONV Seek(fi_handle handle, long offset, int origin) {
    auto* self = static_cast<FileHead*>(handle);
    long base = 0;
    if (origin == SEEK_CUR) {
      base = self->m_pos;
    } else if (origin == SEEK_END) {
      if (std::fseek(self->m_file, 0, SEEK_END) != 0) return -1;
      base = std::ftell(self->m_file);
    } else if (origin != SEEK_SET) {
      return -1;
    }
    if (base < 0 || (offset < 0 && base < -offset)) return -1;
    self->m_pos = base + offset;
    return 0;
  }
  static long DLL_CALLCONV Tell(fi_handle handle) { return static_cast<FileHead*>(handle)->m_pos; }

  std::FILE* m_file;
  unsigned char m_head[kHeadBytes];
  long m_have = 0;  // bytes in m_head: the file's first ones
  long m_pos = 0;   // where the library believes it is
};

}  // namespace

bool HasPictureExtension(const char* name) {
  if (!name) return false;
  const char* dot = std::strrchr(name, '.');
  if (!dot) return false;
  for (const char* ext : kPictureExtensions)
    if (EqualsIgnoringCase(dot + 1, ext)) return true;
  return false;
}

bool PictureSizeWithinBound(int format, const char* path) {
  if (!path || format == FIF_UNKNOWN) return false;
  uint32_t width, height;
  return ReadPictureSize(static_cast<FREE_IMAGE_FORMAT>(format), path, &width, &height);
}

int JpegScale(uint32_t width, uint32_t height, uint32_t shownWidth, uint32_t shownHeight) {
  const uint32_t needWidth = std::min(width, shownWidth),
                 needHeight = std::min(height, shownHeight);
  int scale = 8;
  while (scale > 1 &&
         ((width + scale - 1) / scale < needWidth || (height + scale - 1) / scale < needHeight))
    scale /= 2;
  return scale;
}

void FreeImageBitmapDeleter::operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }

FreeImageBitmap LoadPictureForSize(int format, const char* path, uint32_t shownWidth,
                                   uint32_t shownHeight, DecodedPicture* decoded) {
  DecodedPicture info;
  if (decoded) *decoded = info;
  if (!path || format == FIF_UNKNOWN) return nullptr;
  const auto fif = static_cast<FREE_IMAGE_FORMAT>(format);
  if (!ReadPictureSize(fif, path, &info.width, &info.height)) return nullptr;
  int flags = 0;
  if (fif == FIF_JPEG && info.width && info.height) {
    // The library takes a size in the flags' upper 16 bits and picks the
    // largest scale that leaves the longer side at least that long: the
    // longer side divided by our scale asks for exactly ours.
    info.scale = JpegScale(info.width, info.height, shownWidth, shownHeight);
    if (info.scale > 1)
      flags = static_cast<int>(std::max(info.width, info.height) / info.scale) << 16;
  }
  FreeImageBitmap dib(FreeImage_Load(fif, path, flags));
  if (dib && decoded) *decoded = info;
  return dib;
}

int AddImageFile(const char* name, const char* path, const InsertImageItemFn& insertImageItem) {
  if (!name || !path || !HasPictureExtension(name)) return 0;
  if (std::strlen(path) >= static_cast<size_t>(kImagePathChars)) return 0;
  FREE_IMAGE_FORMAT format = FileHead(path).Recognise();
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
