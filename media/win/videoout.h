// The preview's video outputs: a BGRA picture shown in a window, fitted with
// its aspect kept and black around it, through Direct3D 9 ("direct3d") or
// OpenGL ("gl"; "gl2" takes the same path: the colour conversion is done by
// swscale before the upload, so there is no shader to use).
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

namespace media {

class VideoOut {
 public:
  virtual ~VideoOut() = default;
  // Opens the output on the window; false with the reason.
  virtual bool Open(HWND window, std::string* error) = 0;
  // Shows the picture at (x, y) of the window's client area (the caller
  // fits it); the rest is black. False when the output was lost.
  virtual bool Show(const uint8_t* bgra, int stride, int width, int height, int x, int y) = 0;
  // The pixel format the output takes, as MPlayer names it in its "VO:" line.
  virtual const char* Format() const { return "BGRA"; }
};

// nullptr for a name we have no output for.
std::unique_ptr<VideoOut> MakeVideoOut(const std::wstring& name);

}  // namespace media
