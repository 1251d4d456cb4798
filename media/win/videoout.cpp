#include "media/win/videoout.h"

#include <d3d9.h>
#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>

#include "fw/handles.h"

#ifndef GL_BGRA_EXT
#define GL_BGRA_EXT 0x80E1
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

// An OpenGL context, no longer current and deleted when it goes.
struct GLContextDelete {
  void operator()(HGLRC context) const {
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context);
  }
};
using GLContext = std::unique_ptr<std::remove_pointer_t<HGLRC>, GLContextDelete>;

SIZE ClientSize(HWND window) {
  RECT r = {};
  GetClientRect(window, &r);
  return SIZE{std::max<LONG>(1, r.right), std::max<LONG>(1, r.bottom)};
}

std::string ErrorCode(const char* what, long code) {
  char text[96];
  std::snprintf(text, sizeof text, "%s: error 0x%08lx", what, static_cast<unsigned long>(code));
  return text;
}

// Direct3D 9: the picture goes into an off-screen surface, which is
// stretched (1:1 here) onto the back buffer at its place.
//
// A device is lost while the screen is locked, a UAC prompt is up or the
// display changes: it is then asked each frame whether it may be reset, and
// reset (its default-pool surface released first) once it may; the frames
// are left out meanwhile. One that cannot be reset is replaced by a new
// device; while none can be made because the display is still away, the
// frames are left out too, and no frame ever draws on a device that is not
// there. Any other failure ends the output with its reason.
class Direct3DOut : public VideoOut {
 public:
  bool Open(HWND window, std::string* error) override {
    m_window = window;
    m_d3d.reset(Direct3DCreate9(D3D_SDK_VERSION));
    if (!m_d3d) {
      *error = "Direct3D 9 is not available";
      return false;
    }
    HRESULT hr = CreateDevice();
    if (FAILED(hr)) {
      *error = ErrorCode("Direct3D 9 device", hr);
      return false;
    }
    return true;
  }

  Result Show(const uint8_t* bgra, int stride, int width, int height, int x, int y) override {
    Result ready = Ready();
    if (ready != Result::kShown) return ready;
    if (!m_surface || m_surfaceSize.cx != width || m_surfaceSize.cy != height) {
      m_surface.reset();
      IDirect3DSurface9* s = nullptr;
      HRESULT hr = m_device->CreateOffscreenPlainSurface(width, height, D3DFMT_X8R8G8B8,
                                                         D3DPOOL_DEFAULT, &s, nullptr);
      if (hr == D3DERR_DEVICELOST) return Result::kNotNow;
      if (FAILED(hr)) return Fail("Direct3D 9 surface", hr);
      m_surface.reset(s);
      m_surfaceSize = SIZE{width, height};
    }
    D3DLOCKED_RECT locked;
    HRESULT hr = m_surface->LockRect(&locked, nullptr, 0);
    if (hr == D3DERR_DEVICELOST) return Result::kNotNow;
    if (FAILED(hr)) return Fail("Direct3D 9 surface lock", hr);
    for (int row = 0; row < height; ++row) {
      std::copy_n(bgra + size_t(row) * stride, size_t(width) * 4,
                  static_cast<uint8_t*>(locked.pBits) + size_t(row) * locked.Pitch);
    }
    m_surface->UnlockRect();
    m_at = RECT{x, y, x + width, y + height};
    hr = Draw();
    if (SUCCEEDED(hr)) hr = m_device->Present(nullptr, nullptr, nullptr, nullptr);
    // Lost while drawing: the next frame finds it out and resets.
    if (hr == D3DERR_DEVICELOST) return Result::kNotNow;
    if (FAILED(hr)) return Fail("Direct3D 9 drawing", hr);
    return Result::kShown;
  }

  bool ReadShown(std::vector<uint32_t>* pixels, int* width, int* height) override {
    if (!m_device || !m_surface || FAILED(Draw())) return false;
    IDirect3DSurface9* s = nullptr;
    if (FAILED(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &s))) return false;
    ComPtr<IDirect3DSurface9> back(s);
    if (FAILED(m_device->CreateOffscreenPlainSurface(
            UINT(m_back.cx), UINT(m_back.cy), D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &s, nullptr))) {
      return false;
    }
    ComPtr<IDirect3DSurface9> copy(s);
    D3DLOCKED_RECT locked;
    if (FAILED(m_device->GetRenderTargetData(back.get(), copy.get())) ||
        FAILED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
      return false;
    }
    *width = m_back.cx;
    *height = m_back.cy;
    pixels->resize(size_t(*width) * *height);
    for (int y = 0; y < *height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(
          static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch);
      for (int x = 0; x < *width; ++x) (*pixels)[size_t(y) * *width + x] = row[x] & 0xFFFFFF;
    }
    copy->UnlockRect();
    return true;
  }

  bool LoseDevice() override {
    // A Reset while a default-pool surface still lives fails, and a failed
    // Reset leaves the device lost until it is reset properly.
    if (!m_device || !m_surface) return false;
    D3DPRESENT_PARAMETERS pp = Parameters(m_back);
    if (SUCCEEDED(m_device->Reset(&pp))) return false;
    return m_device->TestCooperativeLevel() != D3D_OK;
  }

 private:
  Result Fail(const char* what, HRESULT hr) {
    m_error = ErrorCode(what, hr);
    return Result::kFailed;
  }

  // The picture onto a black back buffer at its place. The picture was
  // fitted to the window when it was decoded; the window may have changed
  // since: what falls outside the back buffer is left out.
  HRESULT Draw() {
    HRESULT hr = m_device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 0), 1.0f, 0);
    RECT back = {0, 0, m_back.cx, m_back.cy}, to;
    if (FAILED(hr) || !IntersectRect(&to, &m_at, &back)) return hr;
    RECT from = {to.left - m_at.left, to.top - m_at.top, to.right - m_at.left,
                 to.bottom - m_at.top};
    IDirect3DSurface9* buffer = nullptr;
    hr = m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &buffer);
    if (FAILED(hr)) return hr;
    ComPtr<IDirect3DSurface9> target(buffer);
    return m_device->StretchRect(m_surface.get(), &from, target.get(), &to, D3DTEXF_NONE);
  }

  // A device that may draw, its back buffer the window's size.
  Result Ready() {
    if (!m_device) {  // a failed reset's device is gone; its successor comes when it can
      HRESULT hr = CreateDevice();
      if (hr == D3DERR_DEVICELOST) return Result::kNotNow;
      if (FAILED(hr)) return Fail("Direct3D 9 device", hr);
    }
    HRESULT hr = m_device->TestCooperativeLevel();
    if (hr == D3DERR_DEVICELOST) return Result::kNotNow;  // not yet: the screen is locked, say
    if (hr != D3D_OK && hr != D3DERR_DEVICENOTRESET) return Fail("Direct3D 9 device", hr);
    SIZE client = ClientSize(m_window);
    if (hr == D3D_OK && client.cx == m_back.cx && client.cy == m_back.cy) return Result::kShown;
    m_surface.reset();  // default-pool resources go before a reset
    D3DPRESENT_PARAMETERS pp = Parameters(client);
    hr = m_device->Reset(&pp);
    if (hr == D3DERR_DEVICELOST) return Result::kNotNow;
    if (SUCCEEDED(hr)) {
      m_back = client;
      return Result::kShown;
    }
    // The device cannot be reset: a new one in its place.
    m_device.reset();
    hr = CreateDevice();
    if (hr == D3DERR_DEVICELOST) return Result::kNotNow;
    if (FAILED(hr)) return Fail("Direct3D 9 device", hr);
    return Result::kShown;
  }

  D3DPRESENT_PARAMETERS Parameters(SIZE size) const {
    D3DPRESENT_PARAMETERS pp = {};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferWidth = UINT(size.cx);
    pp.BackBufferHeight = UINT(size.cy);
    pp.hDeviceWindow = m_window;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return pp;
  }

  // Into m_device only when made.
  HRESULT CreateDevice() {
    SIZE size = ClientSize(m_window);
    D3DPRESENT_PARAMETERS pp = Parameters(size);
    IDirect3DDevice9* device = nullptr;
    HRESULT hr = m_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_window,
                                     D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED,
                                     &pp, &device);
    if (FAILED(hr)) return hr;
    m_surface.reset();
    m_device.reset(device);
    m_back = size;
    return hr;
  }

  HWND m_window = nullptr;
  ComPtr<IDirect3D9> m_d3d;
  ComPtr<IDirect3DDevice9> m_device;
  ComPtr<IDirect3DSurface9> m_surface;  // released before the device it belongs to
  SIZE m_back = {0, 0};
  SIZE m_surfaceSize = {0, 0};
  RECT m_at = {};  // where the picture stands in the window
};

int PowerOfTwo(int n) {
  int p = 1;
  while (p < n) p *= 2;
  return p;
}

// OpenGL 1.1 with the BGRA extension: one texture, updated each frame and
// drawn as a quad at the picture's place. Microsoft's own OpenGL (virtual
// machines, remote desktops, no graphics driver) is 1.1 without textures of
// other sizes than powers of two: the picture goes into the corner of one
// and only that part is drawn. It is drawn 1:1, so the nearest texel is the
// pixel itself.
class OpenGLOut : public VideoOut {
 public:
  bool Open(HWND window, std::string* error) override {
    m_window = window;
    m_windowDC.emplace(window);
    m_dc = m_windowDC->get();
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
    m_context.reset(wglCreateContext(m_dc));
    if (m_context == nullptr || !wglMakeCurrent(m_dc, m_context.get())) {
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
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &m_maxTexture);
    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glEnable(GL_TEXTURE_2D);
    GLenum e = glGetError();
    if (e != GL_NO_ERROR) {
      *error = ErrorCode("OpenGL", long(e));
      return false;
    }
    return true;
  }

  Result Show(const uint8_t* bgra, int stride, int width, int height, int x, int y) override {
    int textureW = PowerOfTwo(width), textureH = PowerOfTwo(height);
    if (textureW > m_maxTexture || textureH > m_maxTexture) {
      m_error = "the picture is larger than OpenGL's largest texture";
      return Result::kFailed;
    }
    if (textureW != m_textureW || textureH != m_textureH) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, textureW, textureH, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE,
                   nullptr);
      m_textureW = textureW;
      m_textureH = textureH;
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, stride / 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA_EXT, GL_UNSIGNED_BYTE, bgra);
    m_at = RECT{x, y, x + width, y + height};
    Draw();
    GLenum e = glGetError();
    if (e != GL_NO_ERROR) {
      m_error = ErrorCode("OpenGL", long(e));
      return Result::kFailed;
    }
    return SwapBuffers(m_dc) ? Result::kShown : Result::kNotNow;
  }

  bool ReadShown(std::vector<uint32_t>* pixels, int* width, int* height) override {
    if (m_textureW == 0) return false;
    SIZE client = Draw();
    std::vector<uint32_t> bottomUp(size_t(client.cx) * client.cy);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, client.cx, client.cy, GL_BGRA_EXT, GL_UNSIGNED_BYTE, bottomUp.data());
    if (glGetError() != GL_NO_ERROR) return false;
    *width = client.cx;
    *height = client.cy;
    pixels->resize(bottomUp.size());
    for (int y = 0; y < client.cy; ++y) {
      for (int x = 0; x < client.cx; ++x) {
        (*pixels)[size_t(y) * client.cx + x] =
            bottomUp[size_t(client.cy - 1 - y) * client.cx + x] & 0xFFFFFF;
      }
    }
    return true;
  }

 private:
  // The texture's picture as a quad on black in the back buffer, at its
  // place; the window's size.
  SIZE Draw() {
    SIZE client = ClientSize(m_window);
    glViewport(0, 0, client.cx, client.cy);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The picture's corners in the window's normalised coordinates (y up),
    // and the used part of the texture.
    float l = 2.0f * m_at.left / client.cx - 1, r = 2.0f * m_at.right / client.cx - 1;
    float t = 1 - 2.0f * m_at.top / client.cy, b = 1 - 2.0f * m_at.bottom / client.cy;
    float u = float(m_at.right - m_at.left) / m_textureW;
    float v = float(m_at.bottom - m_at.top) / m_textureH;
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(l, t);
    glTexCoord2f(u, 0);
    glVertex2f(r, t);
    glTexCoord2f(u, v);
    glVertex2f(r, b);
    glTexCoord2f(0, v);
    glVertex2f(l, b);
    glEnd();
    return client;
  }

  HWND m_window = nullptr;
  std::optional<fw::WindowDC> m_windowDC;  // released after the context is gone
  HDC m_dc = nullptr;
  GLContext m_context;
  GLuint m_texture = 0;
  GLint m_maxTexture = 1024;
  int m_textureW = 0;
  int m_textureH = 0;
  RECT m_at = {};  // where the picture stands in the window
};

}  // namespace

std::unique_ptr<VideoOut> MakeVideoOut(const std::wstring& name) {
  if (name == L"direct3d") return std::make_unique<Direct3DOut>();
  if (name == L"gl" || name == L"gl2") return std::make_unique<OpenGLOut>();
  return nullptr;
}

}  // namespace media
