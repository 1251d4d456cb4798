// Move-only owners for Win32 handles and GDI objects, and a guard that puts
// back what was selected into a device context.
#pragma once

#include <windows.h>

#include <utility>

namespace fw {

// Owner of a kernel handle closed with CloseHandle. Both NULL and
// INVALID_HANDLE_VALUE count as "no handle".
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE h) : m_h(h) {}
  ~UniqueHandle() { reset(); }
  UniqueHandle(UniqueHandle&& o) noexcept : m_h(o.release()) {}
  UniqueHandle& operator=(UniqueHandle&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  HANDLE get() const { return m_h; }
  bool valid() const { return m_h != nullptr && m_h != INVALID_HANDLE_VALUE; }
  explicit operator bool() const { return valid(); }
  HANDLE release() { return std::exchange(m_h, nullptr); }
  void reset(HANDLE h = nullptr) {
    HANDLE old = std::exchange(m_h, h);
    if (old != nullptr && old != INVALID_HANDLE_VALUE) ::CloseHandle(old);
  }
  HANDLE* put() {  // for APIs that return a handle through a pointer
    reset();
    return &m_h;
  }

 private:
  HANDLE m_h = nullptr;
};

// Owner of a GDI object (pen, brush, font, bitmap, region) deleted with DeleteObject.
template <typename T>
class UniqueGdi {
 public:
  UniqueGdi() = default;
  explicit UniqueGdi(T h) : m_h(h) {}
  ~UniqueGdi() { reset(); }
  UniqueGdi(UniqueGdi&& o) noexcept : m_h(o.release()) {}
  UniqueGdi& operator=(UniqueGdi&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  UniqueGdi(const UniqueGdi&) = delete;
  UniqueGdi& operator=(const UniqueGdi&) = delete;

  T get() const { return m_h; }
  explicit operator bool() const { return m_h != nullptr; }
  T release() { return std::exchange(m_h, nullptr); }
  void reset(T h = nullptr) {
    T old = std::exchange(m_h, h);
    if (old) ::DeleteObject(old);
  }

 private:
  T m_h = nullptr;
};

using UniqueBitmap = UniqueGdi<HBITMAP>;
using UniqueBrush = UniqueGdi<HBRUSH>;
using UniquePen = UniqueGdi<HPEN>;
using UniqueFont = UniqueGdi<HFONT>;
using UniqueRgn = UniqueGdi<HRGN>;

// Owner of an icon made with CreateIcon*/CopyIcon or loaded with LR_DEFAULTSIZE
// without LR_SHARED (shared icons must not be destroyed).
class UniqueIcon {
 public:
  UniqueIcon() = default;
  explicit UniqueIcon(HICON h) : m_h(h) {}
  ~UniqueIcon() { reset(); }
  UniqueIcon(UniqueIcon&& o) noexcept : m_h(std::exchange(o.m_h, nullptr)) {}
  UniqueIcon& operator=(UniqueIcon&& o) noexcept {
    if (this != &o) reset(std::exchange(o.m_h, nullptr));
    return *this;
  }
  UniqueIcon(const UniqueIcon&) = delete;
  UniqueIcon& operator=(const UniqueIcon&) = delete;
  HICON get() const { return m_h; }
  void reset(HICON h = nullptr) {
    HICON old = std::exchange(m_h, h);
    if (old) ::DestroyIcon(old);
  }

 private:
  HICON m_h = nullptr;
};

// Owner of a module loaded with LoadLibrary*.
class UniqueModule {
 public:
  UniqueModule() = default;
  explicit UniqueModule(HMODULE h) : m_h(h) {}
  ~UniqueModule() { reset(); }
  UniqueModule(UniqueModule&& o) noexcept : m_h(std::exchange(o.m_h, nullptr)) {}
  UniqueModule& operator=(UniqueModule&& o) noexcept {
    if (this != &o) reset(std::exchange(o.m_h, nullptr));
    return *this;
  }
  UniqueModule(const UniqueModule&) = delete;
  UniqueModule& operator=(const UniqueModule&) = delete;
  HMODULE get() const { return m_h; }
  explicit operator bool() const { return m_h != nullptr; }
  void reset(HMODULE h = nullptr) {
    HMODULE old = std::exchange(m_h, h);
    if (old) ::FreeLibrary(old);
  }

 private:
  HMODULE m_h = nullptr;
};

// A memory device context, deleted with DeleteDC.
class MemoryDC {
 public:
  explicit MemoryDC(HDC compatible) : m_dc(::CreateCompatibleDC(compatible)) {}
  ~MemoryDC() {
    if (m_dc) ::DeleteDC(m_dc);
  }
  MemoryDC(const MemoryDC&) = delete;
  MemoryDC& operator=(const MemoryDC&) = delete;
  HDC get() const { return m_dc; }
  explicit operator bool() const { return m_dc != nullptr; }

 private:
  HDC m_dc;
};

// A window's device context from GetDC, given back with ReleaseDC.
class WindowDC {
 public:
  explicit WindowDC(HWND wnd) : m_wnd(wnd), m_dc(::GetDC(wnd)) {}
  ~WindowDC() {
    if (m_dc) ::ReleaseDC(m_wnd, m_dc);
  }
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  HDC get() const { return m_dc; }

 private:
  HWND m_wnd;
  HDC m_dc;
};

// BeginPaint/EndPaint as a scope.
class PaintDC {
 public:
  explicit PaintDC(HWND wnd) : m_wnd(wnd) { m_dc = ::BeginPaint(wnd, &m_ps); }
  ~PaintDC() { ::EndPaint(m_wnd, &m_ps); }
  PaintDC(const PaintDC&) = delete;
  PaintDC& operator=(const PaintDC&) = delete;
  HDC get() const { return m_dc; }
  const PAINTSTRUCT& paint() const { return m_ps; }

 private:
  HWND m_wnd;
  HDC m_dc = nullptr;
  PAINTSTRUCT m_ps{};
};

// Selects a GDI object into a DC for the guard's lifetime, then puts back
// what was selected before.
class SelectGuard {
 public:
  SelectGuard(HDC dc, HGDIOBJ obj) : m_dc(dc), m_old(::SelectObject(dc, obj)) {}
  ~SelectGuard() {
    if (m_old && m_old != HGDI_ERROR) ::SelectObject(m_dc, m_old);
  }
  SelectGuard(const SelectGuard&) = delete;
  SelectGuard& operator=(const SelectGuard&) = delete;

 private:
  HDC m_dc;
  HGDIOBJ m_old;
};

// SaveDC/RestoreDC as a scope, for code that changes several DC settings.
class SavedDC {
 public:
  explicit SavedDC(HDC dc) : m_dc(dc), m_saved(::SaveDC(dc)) {}
  ~SavedDC() {
    if (m_saved) ::RestoreDC(m_dc, m_saved);
  }
  SavedDC(const SavedDC&) = delete;
  SavedDC& operator=(const SavedDC&) = delete;

 private:
  HDC m_dc;
  int m_saved;
};

}  // namespace fw
