// The preview's video outputs: a BGRA picture shown in a window, fitted with
// its aspect kept and black around it, through Direct3D 9 ("direct3d") or
// OpenGL ("gl"; "gl2" takes the same path: the colour conversion is done by
// swscale before the upload, so there is no shader to use).
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace media {

class VideoOut {
 public:
  enum class Result {
    kShown,
    kNotNow,  // the output cannot draw for the moment (Direct3D's device is lost)
    kFailed,  // the output is gone for good; Error() says why
  };

  virtual ~VideoOut() = default;
  // Opens the output on the window; false with the reason.
  virtual bool Open(HWND window, std::string* error) = 0;
  // Shows the picture at (x, y) of the window's client area (the caller
  // fits it); the rest is black.
  virtual Result Show(const uint8_t* bgra, int stride, int width, int height, int x, int y) = 0;
  const std::string& Error() const { return m_error; }
  // The pixel format the output takes, as MPlayer names it in its "VO:" line.
  virtual const char* Format() const { return "BGRA"; }
  // The window's client area as the output last presented it, read back
  // through the graphics interface, 0xRRGGBB row after row (tests: not every
  // window system lets a screen capture see into a child window).
  virtual bool ReadShown(std::vector<uint32_t>* pixels, int* width, int* height) = 0;
  // Puts the output's device into the state a locked screen or a changed
  // display leaves it in, as far as the graphics interface lets a program
  // do so (tests); false where it has no way.
  virtual bool LoseDevice() { return false; }

 protected:
  std::string m_error;
};

// nullptr for a name we have no output for.
std::unique_ptr<VideoOut> MakeVideoOut(const std::wstring& name);

}  // namespace media
