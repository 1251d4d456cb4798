// What Debian's ffprobe and ffmpeg say about a video file a Windows program
// wrote, and what the X server shows, for tests under Wine (through unixrun).
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/support/unixrun.h"

namespace probe {

// ffprobe's stream and format values: each key with its values in stream order.
class StreamInfo {
 public:
  explicit StreamInfo(const std::wstring& file) {
    std::string text;
    unixrun::RunShell(
        "ffprobe -v error -show_entries stream=codec_type,codec_name,codec_tag_string,"
        "width,height,r_frame_rate,bit_rate:format=duration -of default=nw=1 \"$0\"",
        {unixrun::Widen(unixrun::UnixPath(file))}, &text);
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
      size_t eq = line.find('=');
      if (eq != std::string::npos) m_values.emplace(line.substr(0, eq), line.substr(eq + 1));
      at = end == std::string::npos ? text.size() : end + 1;
    }
  }
  // The n-th value of `key` (0: the first stream's), empty when there is none.
  std::string Get(const std::string& key, size_t n = 0) const {
    auto range = m_values.equal_range(key);
    for (auto it = range.first; it != range.second; ++it, --n)
      if (n == 0) return it->second;
    return {};
  }
  size_t Count(const std::string& key) const { return m_values.count(key); }
  double Duration() const { return std::atof(Get("duration").c_str()); }

 private:
  std::multimap<std::string, std::string> m_values;
};

// Bands of a frame, as ffmpeg's crop filter names them.
constexpr char kLowerQuarter[] = "crop=iw:ih/4:0:ih*3/4";
constexpr char kUpperQuarter[] = "crop=iw:ih/4:0:0";

// The grey levels of a band of the frame shown at `seconds`.
inline std::string Band(const std::wstring& file, double seconds, const char* band) {
  std::string pixels;
  std::string script = "ffmpeg -nostdin -v error -ss " + std::to_string(seconds) +
                       " -i \"$0\" -frames:v 1 -vf \"" + band + ",format=gray\" -f rawvideo -";
  unixrun::RunShell(script, {unixrun::Widen(unixrun::UnixPath(file))}, &pixels);
  return pixels;
}

// Pixels whose grey levels differ by more than 40 (-1 when the sizes differ).
inline int PixelsApart(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return -1;
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i]))) > 40;
  return n;
}

// A screen rectangle's pixels as the X server shows them (ImageMagick's
// import), 0xRRGGBB, row after row: Direct3D and OpenGL draw past Wine's own
// copy of the screen, which GDI would read.
inline std::vector<uint32_t> ScreenPixels(const RECT& r) {
  std::string rgb;
  char crop[64];
  std::snprintf(crop, sizeof crop, "%ldx%ld+%ld+%ld", r.right - r.left, r.bottom - r.top, r.left,
                r.top);
  unixrun::RunShell(std::string("import -window root -crop ") + crop + " +repage -depth 8 rgb:-",
                    {}, &rgb);
  std::vector<uint32_t> pixels(rgb.size() / 3);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = uint32_t(uint8_t(rgb[i * 3])) << 16 | uint32_t(uint8_t(rgb[i * 3 + 1])) << 8 |
                uint8_t(rgb[i * 3 + 2]);
  return pixels;
}

// Pixels that differ between two pictures of one size.
inline int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
  return n;
}

}  // namespace probe
