// The command lines of our mencoder.exe and mplayer.exe: the options the
// Encoder writes, with MEncoder's and MPlayer's meanings. Portable.
#pragma once

#include <string>
#include <vector>

namespace media {

struct EncodeOptions {
  std::wstring source;
  std::wstring output;           // -o
  double frameRate = 0;          // -ofps; 0 keeps the source's rate
  int videoKbps = 687;           // -xvidencopts bitrate=
  int maxKeyInterval = 300;      // -xvidencopts max_key_interval=
  int threads = 1;               // -xvidencopts threads=
  std::string fourcc = "XVID";   // -ffourcc
  int scaleWidth = 0;            // -vf scale with -xy W (with or without -zoom); 0 keeps the size
  int audioKbps = 128;           // -lameopts br=
  bool volumeNormalise = false;  // -af volnorm
  std::wstring font;             // -font: a font file
  std::wstring subtitleCodePage = L"cp949";  // -subcp
  double textScale = 3.5;  // -subfont-text-scale, percent of the picture's diagonal
  int blur = 2;            // -subfont-blur, pixels
  int outline = 2;         // -subfont-outline, pixels
  std::wstring subtitles;  // -sub: a SAMI file; missing means none
};

// The picture size written for a source of width x height pixels whose
// pixels are pixelAspect as wide as high: -xy's width with the display
// aspect kept, else the source's size; the heights even (4:2:0).
struct PictureSize {
  int width = 0;
  int height = 0;
};
PictureSize OutputSize(const EncodeOptions& o, int width, int height, double pixelAspect);

// args without the program's name. False with a message for the user when an
// option is unknown, lacks its value or has a value we cannot honour.
bool ParseEncodeArgs(const std::vector<std::wstring>& args, EncodeOptions* out,
                     std::wstring* error);

struct PlayOptions {
  std::wstring file;
  bool identify = false;                     // -identify
  bool noSound = false;                      // -nosound
  bool reallyQuiet = false;                  // -really-quiet
  int frames = -1;                           // -frames N; -1 plays all
  std::wstring videoOut;                     // -vo NAME
  unsigned long long parentWindow = 0;       // -wid HANDLE (decimal or 0x hex)
  std::wstring font;                         // -font
  std::wstring subtitleCodePage = L"cp949";  // -subcp
  int osdLevel = 1;                          // -osdlevel
  bool scaleFilter = false;                  // -vf scale
};

bool ParsePlayArgs(const std::vector<std::wstring>& args, PlayOptions* out, std::wstring* error);

// "cp949" → 949, "utf-8"/"utf8" → 65001; 0 for anything else.
unsigned CodePageNumber(const std::wstring& name);

}  // namespace media
