// Shell item ID lists: the small helpers the folder tree needs, and owners for
// ID lists from the shell's task allocator and for shell folder references.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <string>
#include <utility>

// Owner of an ID list (or any block) from the shell's task allocator.
class UniquePidl {
 public:
  UniquePidl() = default;
  explicit UniquePidl(LPITEMIDLIST pidl) : m_pidl(pidl) {}
  ~UniquePidl() { reset(); }
  UniquePidl(UniquePidl&& o) noexcept : m_pidl(o.release()) {}
  UniquePidl& operator=(UniquePidl&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  UniquePidl(const UniquePidl&) = delete;
  UniquePidl& operator=(const UniquePidl&) = delete;

  LPITEMIDLIST get() const { return m_pidl; }
  explicit operator bool() const { return m_pidl != nullptr; }
  LPITEMIDLIST release() { return std::exchange(m_pidl, nullptr); }
  void reset(LPITEMIDLIST pidl = nullptr) {
    LPITEMIDLIST old = std::exchange(m_pidl, pidl);
    if (old) ::CoTaskMemFree(old);
  }
  LPITEMIDLIST* put() {  // for calls that return an ID list through a pointer
    reset();
    return &m_pidl;
  }

 private:
  LPITEMIDLIST m_pidl = nullptr;
};

// Owner of one reference to a COM object (a shell folder, an enumerator).
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  explicit ComRef(T* p) : m_p(p) {}  // takes over a reference
  ~ComRef() { reset(); }
  ComRef(ComRef&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
  ComRef& operator=(ComRef&& o) noexcept {
    if (this != &o) reset(std::exchange(o.m_p, nullptr));
    return *this;
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;

  // A new reference to an object someone else holds.
  static ComRef AddRef(T* p) {
    if (p) p->AddRef();
    return ComRef(p);
  }
  T* get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  T* release() { return std::exchange(m_p, nullptr); }
  void reset(T* p = nullptr) {
    T* old = std::exchange(m_p, p);
    if (old) old->Release();
  }
  T** put() {
    reset();
    return &m_p;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }

 private:
  T* m_p = nullptr;
};

// Computations on the ID-list layout: items that each start with their 16-bit
// byte count, ended by a zero count.
class CShellPidl {
 public:
  // The item after `pidl`: its address plus its byte count.
  static LPITEMIDLIST GetNextItem(LPCITEMIDLIST pidl);
  // Total byte size including the 2-byte terminator (2 for an empty list, 0
  // for none).
  static UINT GetSize(LPCITEMIDLIST pidl);
  // A zero-filled block of `size` bytes from the task allocator.
  static LPITEMIDLIST CreatePidl(UINT size);
  // `first` without its terminator, then the whole of `second`; `first` may
  // be absent.
  static LPITEMIDLIST ConcatPidls(LPCITEMIDLIST first, LPCITEMIDLIST second);
  // A new list holding the first item of `pidl` and the terminator after it.
  static LPITEMIDLIST CopyItemID(LPCITEMIDLIST pidl);
  // The item's display name (`flags` are SHGDN_* values) as narrow text of at
  // most 260 characters; false when the folder has none or it cannot be
  // converted.
  static bool GetName(IShellFolder* folder, LPCITEMIDLIST pidl, DWORD flags, std::string* name);
  // The system image-list index of the item's icon (`flags` are SHGFI_* icon
  // flags), -1 when the shell has none.
  static int GetIcon(LPCITEMIDLIST absolutePidl, UINT flags);
};
