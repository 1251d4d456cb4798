// Background pictures: which files count as pictures, and the conversion of
// one picture into an EBJ file (16-byte header + 720x576 baseline JPEG) for
// the microphone's SD card. Portable core over FreeImage; FreeImage must have
// been initialised by the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct FIBITMAP;

// Owner of a FreeImage bitmap, freed with FreeImage_Unload.
struct FreeImageBitmapDeleter {
  void operator()(FIBITMAP* bitmap) const;
};
using FreeImageBitmap = std::unique_ptr<FIBITMAP, FreeImageBitmapDeleter>;

constexpr int kImagePathChars = 260;  // the record's path field, terminator included
constexpr uint32_t kEbjHeaderBytes = 16;
constexpr int kEbjWidth = 720;
constexpr int kEbjHeight = 576;

// One recognised picture: its FreeImage format (never FIF_UNKNOWN) and full path.
struct ImageItemData {
  int32_t format;
  char path[kImagePathChars];
};

// Called for each file recognised as a picture: (format, bare name, full path).
using InsertImageItemFn = std::function<void(int format, const char* name, const char* path)>;

// True when the name's last extension is one of the sixteen accepted ones
// (case ignored). Other files never reach the library.
bool HasPictureExtension(const char* name);

// Recognition of one file found by a folder scan: name is the bare file name,
// path the full path. Returns 1 and calls insertImageItem when the file is a
// picture (accepted extension and recognised by content), 0 otherwise. A path
// that does not fit the record (260 characters or more) is not listed.
int AddImageFile(const char* name, const char* path, const InsertImageItemFn& insertImageItem);

// Pictures larger than this are never loaded in full: a damaged header can
// claim gigabytes of pixels, and the library would try to allocate them.
constexpr uint64_t kMaxPicturePixelBytes = uint64_t(1) << 30;  // 1 GiB
constexpr uint32_t kMaxPictureSide = 32768;

// True when the picture may be loaded in full: its size, read from the header
// alone where the format allows (FreeImage's header-only loading, GIF's image
// descriptor), stays within the bounds above, and the file is none of the
// inputs known to break the library's readers. The preview and the conversion
// ask before loading.
bool PictureSizeWithinBound(int format, const char* path);

// The scale (1, 2, 4 or 8) at which a JPEG decoder, which can shrink a
// picture while decoding it, gives the pixels of a width x height picture
// shown at shownWidth x shownHeight: the largest whose result (each side
// divided and rounded up) is still at least as large as the picture is shown
// in both directions, or as the picture itself where that is smaller.
int JpegScale(uint32_t width, uint32_t height, uint32_t shownWidth, uint32_t shownHeight);

// What LoadPictureForSize decoded: the picture's own size (zero where its
// format does not tell it without loading the pixels) and the scale.
struct DecodedPicture {
  uint32_t width = 0, height = 0;
  int scale = 1;
};

// A picture loaded for showing it at shownWidth x shownHeight: a JPEG decoded
// at the reduced size JpegScale gives (the rescaling that follows sees fewer
// pixels, and the decoder works through fewer), any other format in full.
// Null when PictureSizeWithinBound refuses the picture or loading fails.
FreeImageBitmap LoadPictureForSize(int format, const char* path, uint32_t shownWidth,
                                   uint32_t shownHeight, DecodedPicture* decoded = nullptr);

// The EBJ file of a source picture in `folder`: the source's file name without
// its last extension, plus ".ebj". F:\BACKGROUND + C:\Pictures\beach.day.JPG
// gives F:\BACKGROUND\beach.day.ebj.
std::string EbjOutputPath(const char* folder, const char* sourcePath);

// The 16-byte header: "VTSDBG", two zero bytes, payload length and byte sum
// (little-endian).
void FillEbjHeader(uint8_t header[kEbjHeaderBytes], const uint8_t* payload, uint32_t length);

// Converts the picture into its EBJ file in `folder`, replacing a file of that
// name. Returns 1 when the file was created and completely written, 0 otherwise
// (no file is left behind then). Writes the trace line "CONV IMG = %s %s\n".
int ConvertToEbj(const char* folder, const ImageItemData* item);
