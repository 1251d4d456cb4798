#include "media/win/videoout.h"

#include <d3d9.h>
#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#ifndef GL_BGRA_EXT
#define GL_BGRA_EXT 0x80E1
#endif
#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace media {
namespace {

template <typename T>
struct ComRelease {
  void operator()(T* p) const {
    if (p != nullptr) p->Release();
  }
};
template <typename T>
using ComPtr = std::unique_ptr<T, ComRelease<T>>;

SIZE ClientSize(HWND window) {
  RECT r = {};
  GetClientRect(window, &r);
  return SIZE{std::max<LONG>(1, r.right), std::max<LONG>(1, r.bottom)};
}

// Direct3D 9: the picture goes into an off-screen surface, which is
// stretched (1:1 here) onto the back buffer at its place.
class Direct3DOut : public VideoOut {
 public:
  bool Open(HWND window, std::string* error) override {
    m_window = window;
    m_d3d.reset(Direct3DCreate9(D3D_SDK_VERSION));
    if (!m_d3d) {
      *error = "Direct3D 9 is not available";
      return false;
    }
    return CreateDevice(error);
  }

  bool Show(const uint8_t* bgra, int stride, int width, int height, int x, int y) override {
    SIZE client = ClientSize(m_window);
    std::string error;
    if ((client.cx != m_back.cx || client.cy != m_back.cy) && !CreateDevice(&error)) return false;
    if (!m_surface || m_surfaceSize.cx != width || m_surfaceSize.cy != height) {
      IDirect3DSurface9* s = nullptr;
      m_surface.reset();
      if (FAILED(m_device->CreateOffscreenPlainSurface(width, height, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &s,
                                                       nullptr)))
        return false;
      m_surface.reset(s);
      m_surfaceSize = SIZE{width, height};
    }
    D3DLOCKED_RECT locked;
    if (FAILED(m_surface->LockRect(&locked, nullptr, 0))) return false;
    for (int row = 0; row < height; ++row) {
      std::copy_n(bgra + size_t(row) * stride, size_t(width) * 4,
                  static_cast<uint8_t*>(locked.pBits) + size_t(row) * locked.Pitch);
    }
    m_surface->UnlockRect();
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 0), 1.0f, 0);
    IDirect3DSurface9* back = nullptr;
    if (FAILED(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) return false;
    RECT to = {x, y, x + width, y + height};
    HRESULT hr = m_device->StretchRect(m_surface.get(), nullptr, back, &to, D3DTEXF_NONE);
    back->Release();
    if (FAILED(hr)) return false;
    hr = m_device->Present(nullptr, nullptr, nullptr, nullptr);
    return hr != D3DERR_DEVICELOST || CreateDevice(&error);
  }

 private:
  bool CreateDevice(std::string* error) {
    m_surface.reset();
    m_device.reset();
    m_back = ClientSize(m_window);
    D3DPRESENT_PARAMETERS pp = {};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferWidth = UINT(m_back.cx);
    pp.BackBufferHeight = UINT(m_back.cy);
    pp.hDeviceWindow = m_window;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* device = nullptr;
    HRESULT hr = m_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_window,
                                     D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &pp, &device);
    if (FAILED(hr)) {
      char text[64];
      wsprintfA(text, "Direct3D 9 device: error 0x%08lx", static_cast<unsigned long>(hr));
      *error = text;
      return false;
    }
    m_device.reset(device);
    return true;
  }

  HWND m_window = nullptr;
  ComPtr<IDirect3D9> m_d3d;
  ComPtr<IDirect3DDevice9> m_device;
  ComPtr<IDirect3DSurface9> m_surface;
  SIZE m_back = {0, 0};
  SIZE m_surfaceSize = {0, 0};
};

// OpenGL 1.1 with the BGRA extension: one texture, updated each frame and
// drawn as a quad at the picture's place.
class OpenGLOut : public VideoOut {
 public:
  ~OpenGLOut() override {
    if (m_context != nullptr) {
      wglMakeCurrent(nullptr, nullptr);
      wglDeleteContext(m_context);
    }
    if (m_dc != nullptr) ReleaseDC(m_window, m_dc);
  }

  bool Open(HWND window, std::string* error) override {
    m_window = window;
    m_dc = GetDC(window);
    PIXELFORMATDESCRIPTOR pfd = {};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 32;
    int format = ChoosePixelFormat(m_dc, &pfd);
    if (format == 0 || !SetPixelFormat(m_dc, format, &pfd)) {
      *error = "no OpenGL pixel format for the window";
      return false;
    }
    m_context = wglCreateContext(m_dc);
    if (m_context == nullptr || !wglMakeCurrent(m_dc, m_context)) {
      *error = "no OpenGL context";
      return false;
    }
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    bool bgra = (extensions != nullptr && std::strstr(extensions, "GL_EXT_bgra") != nullptr) ||
                (version != nullptr && version[0] >= '2');
    if (!bgra) {
      *error = "OpenGL without BGRA textures";
      return false;
    }
    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glEnable(GL_TEXTURE_2D);
    return glGetError() == GL_NO_ERROR;
  }

  bool Show(const uint8_t* bgra, int stride, int width, int height, int x, int y) override {
    SIZE client = ClientSize(m_window);
    glViewport(0, 0, client.cx, client.cy);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, stride / 4);
    if (width != m_width || height != m_height) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, width, height, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, bgra);
      m_width = width;
      m_height = height;
    } else {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA_EXT, GL_UNSIGNED_BYTE, bgra);
    }
    // The picture's corners in the window's normalised coordinates (y up).
    float l = 2.0f * x / client.cx - 1, r = 2.0f * (x + width) / client.cx - 1;
    float t = 1 - 2.0f * y / client.cy, b = 1 - 2.0f * (y + height) / client.cy;
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(l, t);
    glTexCoord2f(1, 0);
    glVertex2f(r, t);
    glTexCoord2f(1, 1);
    glVertex2f(r, b);
    glTexCoord2f(0, 1);
    glVertex2f(l, b);
    glEnd();
    return SwapBuffers(m_dc) != FALSE && glGetError() == GL_NO_ERROR;
  }

 private:
  HWND m_window = nullptr;
  HDC m_dc = nullptr;
  HGLRC m_context = nullptr;
  GLuint m_texture = 0;
  int m_width = 0;
  int m_height = 0;
};

}  // namespace

std::unique_ptr<VideoOut> MakeVideoOut(const std::wstring& name) {
  if (name == L"direct3d") return std::make_unique<Direct3DOut>();
  if (name == L"gl" || name == L"gl2") return std::make_unique<OpenGLOut>();
  return nullptr;
}

}  // namespace media
