// Move-only owners for Win32 handles and GDI objects, and a guard that puts
// back what was selected into a device context.
#pragma once

#include <windows.h>

#include <utility>

namespace fw {

// The one shape of the owners below: a move-only holder of one value that
// Traits::Close releases. Traits::None() is the value of an empty owner;
// Traits::Valid says whether a value is a thing to release.
template <typename Traits>
class UniqueOwner {
 public:
  using Type = typename Traits::Type;

  UniqueOwner() = default;
  explicit UniqueOwner(Type h) : m_h(h) {}
  ~UniqueOwner() { reset(); }
  UniqueOwner(UniqueOwner&& o) noexcept : m_h(o.release()) {}
  UniqueOwner& operator=(UniqueOwner&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  UniqueOwner(const UniqueOwner&) = delete;
  UniqueOwner& operator=(const UniqueOwner&) = delete;

  Type get() const { return m_h; }
  bool valid() const { return Traits::Valid(m_h); }
  explicit operator bool() const { return valid(); }
  Type release() { return std::exchange(m_h, Traits::None()); }
  void reset(Type h = Traits::None()) {
    Type old = std::exchange(m_h, h);
    if (Traits::Valid(old)) Traits::Close(old);
  }
  Type* put() {  // for APIs that return the value through a pointer
    reset();
    return &m_h;
  }

 private:
  Type m_h = Traits::None();
};

// Traits of a value that is empty when null.
template <typename T, auto close>
struct NullEmpty {
  using Type = T;
  static constexpr T None() { return nullptr; }
  static bool Valid(T h) { return h != nullptr; }
  static void Close(T h) { close(h); }
};

// A kernel handle closed with CloseHandle. Both NULL and INVALID_HANDLE_VALUE
// count as "no handle".
struct KernelHandleTraits : NullEmpty<HANDLE, ::CloseHandle> {
  static bool Valid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
};
using UniqueHandle = UniqueOwner<KernelHandleTraits>;

// A GDI object (pen, brush, font, bitmap, region) deleted with DeleteObject.
template <typename T>
using UniqueGdi = UniqueOwner<NullEmpty<T, ::DeleteObject>>;
using UniqueBitmap = UniqueGdi<HBITMAP>;
using UniqueBrush = UniqueGdi<HBRUSH>;
using UniquePen = UniqueGdi<HPEN>;
using UniqueFont = UniqueGdi<HFONT>;
using UniqueRgn = UniqueGdi<HRGN>;

// An icon made with CreateIcon*/CopyIcon or loaded with LR_DEFAULTSIZE
// without LR_SHARED (shared icons must not be destroyed).
using UniqueIcon = UniqueOwner<NullEmpty<HICON, ::DestroyIcon>>;

// A module loaded with LoadLibrary*.
using UniqueModule = UniqueOwner<NullEmpty<HMODULE, ::FreeLibrary>>;

// An open registry key, closed with RegCloseKey.
using UniqueKey = UniqueOwner<NullEmpty<HKEY, ::RegCloseKey>>;

// A FindFirstFile search, closed with FindClose. INVALID_HANDLE_VALUE (what
// a search that found nothing returns) counts as "no search".
struct FindTraits {
  using Type = HANDLE;
  static HANDLE None() { return INVALID_HANDLE_VALUE; }
  static bool Valid(HANDLE h) { return h != INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) { ::FindClose(h); }
};
using UniqueFind = UniqueOwner<FindTraits>;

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

// A window's device context from `acquire`, given back with ReleaseDC.
template <auto acquire>
class ReleasedDC {
 public:
  explicit ReleasedDC(HWND wnd) : m_wnd(wnd), m_dc(acquire(wnd)) {}
  ~ReleasedDC() {
    if (m_dc) ::ReleaseDC(m_wnd, m_dc);
  }
  ReleasedDC(const ReleasedDC&) = delete;
  ReleasedDC& operator=(const ReleasedDC&) = delete;
  HDC get() const { return m_dc; }
  explicit operator bool() const { return m_dc != nullptr; }

 private:
  HWND m_wnd;
  HDC m_dc;
};
// The client area's (GetDC; the screen's for a null window).
using WindowDC = ReleasedDC<::GetDC>;
// The whole window's, frame included (GetWindowDC).
using WholeWindowDC = ReleasedDC<::GetWindowDC>;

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
