// The preview's video outputs as they draw on Windows: into a child window
// (the player's own) of a window of this program, what they presented read
// back. Pictures of odd sizes, a resized window, a lost Direct3D device, and
// OpenGL as Microsoft's basic 1.1 renderer offers it (no textures of other
// sizes than powers of two).
#include "media/win/videoout.h"

#include <windows.h>
#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "media/win/playerwindow.h"
#include "tests/support/wintest.h"

namespace media {
namespace {

// A plain window of this program, standing for the Encoder's preview area.
class Host {
 public:
  Host(int width, int height) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VideoOutHost";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClassW(&wc);
    m_window = CreateWindowExW(0, L"VideoOutHost", L"video output host",
                               WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width, height,
                               nullptr, nullptr, wc.hInstance, nullptr);
  }
  ~Host() {
    if (IsWindow(m_window)) DestroyWindow(m_window);
  }
  HWND window() const { return m_window; }

 private:
  HWND m_window = nullptr;
};

void Pump(DWORD ms) {
  DWORD start = GetTickCount();
  do {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  } while (GetTickCount() - start < ms);
}

// Four even colours, one in each quarter.
struct Picture {
  int width, height;
  std::vector<uint8_t> bgra;
  Picture(int w, int h) : width(w), height(h), bgra(size_t(w) * h * 4) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uint32_t rgb = Expected(x, y);
        uint8_t* p = &bgra[(size_t(y) * w + x) * 4];
        p[0] = rgb & 0xFF;
        p[1] = (rgb >> 8) & 0xFF;
        p[2] = (rgb >> 16) & 0xFF;
        p[3] = 0xFF;
      }
    }
  }
  uint32_t Expected(int x, int y) const {
    static const uint32_t colours[4] = {0xE02020, 0x20C040, 0x3040E0, 0xF0E030};
    return colours[(x >= width / 2) + 2 * (y >= height / 2)];
  }
};

bool Near(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 8) return false;
  }
  return true;
}

// Shows `picture` centred in the window and counts the pixels of the
// window's client area the output presented otherwise than the picture on
// black. Read back through the output's own graphics interface: Wine shows
// nothing of Direct3D or OpenGL in a child window on its X display.
int WrongPixels(VideoOut& out, HWND window, const Picture& picture, VideoOut::Result* shown) {
  RECT client = {};
  GetClientRect(window, &client);
  int x = (client.right - picture.width) / 2, y = (client.bottom - picture.height) / 2;
  *shown = out.Show(picture.bgra.data(), picture.width * 4, picture.width, picture.height, x, y);
  Pump(100);
  std::vector<uint32_t> presented;
  int w = 0, h = 0;
  if (!out.ReadShown(&presented, &w, &h)) return -1;
  EXPECT_EQ(w, client.right);
  EXPECT_EQ(h, client.bottom);
  if (w != client.right || h != client.bottom) return w * h;
  int wrong = 0;
  for (int sy = 0; sy < h; ++sy) {
    for (int sx = 0; sx < w; ++sx) {
      int px = sx - x, py = sy - y;
      bool inside = px >= 0 && py >= 0 && px < picture.width && py < picture.height;
      wrong += !Near(presented[size_t(sy) * w + sx], inside ? picture.Expected(px, py) : 0);
    }
  }
  return wrong;
}

void DrawsThroughAChildWindow(const std::wstring& name) {
  Host host(400, 240);
  ASSERT_NE(host.window(), nullptr);
  PlayerWindow windows;
  ASSERT_TRUE(windows.Create(host.window(), false));
  ASSERT_EQ(windows.DrawWindow(), windows.Window()) << "drawn into the child itself";
  std::unique_ptr<VideoOut> out = MakeVideoOut(name);
  ASSERT_TRUE(out);
  std::string error;
  ASSERT_TRUE(out->Open(windows.DrawWindow(), &error)) << error;
  Pump(200);
  VideoOut::Result shown;
  // Sizes no texture has: only the picture's own part is drawn.
  EXPECT_EQ(WrongPixels(*out, windows.Window(), Picture(301, 171), &shown), 0);
  EXPECT_EQ(shown, VideoOut::Result::kShown) << out->Error();

  // The preview area fitted to the video: the child follows, so does the output.
  SetWindowPos(host.window(), nullptr, 0, 0, 356, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_TRUE(windows.Follow());
  Pump(100);
  // A picture fitted to the window as it was (decoded just before the
  // change) reaches past it: drawn as far as it fits.
  Picture before(301, 171);
  EXPECT_EQ(out->Show(before.bgra.data(), before.width * 4, before.width, before.height, 49, 34),
            VideoOut::Result::kShown)
      << out->Error();
  EXPECT_EQ(WrongPixels(*out, windows.Window(), Picture(356, 200), &shown), 0);
  EXPECT_EQ(shown, VideoOut::Result::kShown) << out->Error();

  if (!out->LoseDevice()) {
    EXPECT_NE(name, L"direct3d") << "a failed reset loses a Direct3D device";
    return;
  }
  // Lost (a locked screen, a UAC prompt): no crash, no failure; the frames
  // come back once the device is reset.
  Picture next(355, 199);
  VideoOut::Result first =
      out->Show(next.bgra.data(), next.width * 4, next.width, next.height, 0, 0);
  EXPECT_NE(first, VideoOut::Result::kFailed) << out->Error();
  EXPECT_EQ(WrongPixels(*out, windows.Window(), next, &shown), 0);
  EXPECT_EQ(shown, VideoOut::Result::kShown) << out->Error();
}

class VideoOutputs : public ::testing::TestWithParam<const wchar_t*> {};

TEST_P(VideoOutputs, DrawIntoAChildWindowOfTheProgramsOwnWindow) {
  DrawsThroughAChildWindow(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Outputs, VideoOutputs, ::testing::Values(L"direct3d", L"gl", L"gl2"));

// The OpenGL this program gets: version and extensions.
std::string OpenGLOfThisProgram() {
  Host host(64, 64);
  HDC dc = GetDC(host.window());
  PIXELFORMATDESCRIPTOR pfd = {};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  std::string text;
  if (SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd)) {
    HGLRC context = wglCreateContext(dc);
    if (context != nullptr && wglMakeCurrent(dc, context)) {
      const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
      const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
      text = std::string(version ? version : "") + " " + (extensions ? extensions : "");
      wglMakeCurrent(nullptr, nullptr);
    }
    if (context != nullptr) wglDeleteContext(context);
  }
  ReleaseDC(host.window(), dc);
  return text;
}

// Run by the test VideoOutputs.OnOpenGL11WithoutTexturesOfOtherSizes, with
// Mesa (underneath Wine's OpenGL) cut down to what Microsoft's own renderer
// offers: version 1.1, no textures of other sizes than powers of two.
TEST(OpenGL11, DISABLED_DrawsAsTheOthersDo) {
  std::string gl = OpenGLOfThisProgram();
  ASSERT_EQ(gl.compare(0, 4, "1.1 "), 0) << gl;
  ASSERT_EQ(gl.find("GL_ARB_texture_non_power_of_two"), std::string::npos) << gl;
  DrawsThroughAChildWindow(L"gl");
}

}  // namespace
}  // namespace media
