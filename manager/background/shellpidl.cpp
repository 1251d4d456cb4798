/*
 * Measures, joins and copies shell item lists by stepping over their byte counts, and asks the
 * shell for an item's name and icon. New lists come from one zero-filling allocator, so a list
 * that is copied without its terminator still ends in a zero count. The caller owns each new list
 * and gives it back to the shell's task allocator.
 */
#include "manager/background/shellpidl.h"

#include <cstring>

namespace {
constexpr int kNameChars = 260;

USHORT ItemBytes(LPCITEMIDLIST pidl) {
  USHORT cb;
  std::memcpy(&cb, pidl, sizeof cb);  // items are not aligned
  return cb;
}
}  // namespace

LPITEMIDLIST CShellPidl::GetNextItem(LPCITEMIDLIST pidl) {
  if (!pidl) return nullptr;
  auto* bytes = reinterpret_cast<const BYTE*>(pidl);
  return reinterpret_cast<LPITEMIDLIST>(const_cast<BYTE*>(bytes + ItemBytes(pidl)));
}

UINT CShellPidl::GetSize(LPCITEMIDLIST pidl) {
  if (!pidl) return 0;
  UINT size = sizeof(USHORT);  // the terminator
  // A zero count ends the walk. Items of 20 and 30 bytes give 2 + 20 + 30 = 52.
  while (USHORT cb = ItemBytes(pidl)) {
    size += cb;
    pidl = GetNextItem(pidl);
  }
  return size;
}

LPITEMIDLIST CShellPidl::CreatePidl(UINT size) {
  auto* pidl = static_cast<LPITEMIDLIST>(::CoTaskMemAlloc(size));
  if (pidl) std::memset(pidl, 0, size);
  return pidl;
}

LPITEMIDLIST CShellPidl::ConcatPidls(LPCITEMIDLIST first, LPCITEMIDLIST second) {
  // The first terminator is dropped, or a walk would stop there. Without a second list, two zero
  // bytes still end the result.
  UINT firstBytes = first ? GetSize(first) - sizeof(USHORT) : 0;
  UINT secondBytes = second ? GetSize(second) : sizeof(USHORT);
  LPITEMIDLIST pidl = CreatePidl(firstBytes + secondBytes);
  if (!pidl) return nullptr;
  auto* out = reinterpret_cast<BYTE*>(pidl);
  if (firstBytes) std::memcpy(out, first, firstBytes);
  if (second) std::memcpy(out + firstBytes, second, secondBytes);
  return pidl;
}

LPITEMIDLIST CShellPidl::CopyItemID(LPCITEMIDLIST pidl) {
  if (!pidl) return nullptr;
  UINT cb = ItemBytes(pidl);
  LPITEMIDLIST copy = CreatePidl(cb + sizeof(USHORT));
  if (copy) std::memcpy(copy, pidl, cb);  // the terminator stays zero
  return copy;
}

bool CShellPidl::GetName(IShellFolder* folder, LPCITEMIDLIST pidl, DWORD flags, std::string* name) {
  if (!folder || !name) return false;
  STRRET str{};
  str.uType = STRRET_CSTR;
  if (FAILED(folder->GetDisplayNameOf(pidl, flags, &str))) return false;
  char text[kNameChars] = {};
  switch (str.uType) {
    case STRRET_WSTR: {
      // The result is tested only after the shell's string has been freed, so a failed conversion
      // does not leak it.
      int n = ::WideCharToMultiByte(CP_ACP, 0, str.pOleStr, -1, text, kNameChars, nullptr, nullptr);
      ::CoTaskMemFree(str.pOleStr);
      if (n == 0) return false;
      break;
    }
    case STRRET_OFFSET:
      ::lstrcpynA(text, reinterpret_cast<const char*>(pidl) + str.uOffset, kNameChars);
      break;
    case STRRET_CSTR:
      ::lstrcpynA(text, str.cStr, kNameChars);
      break;
    default:
      return false;
  }
  *name = text;
  return true;
}

int CShellPidl::GetIcon(LPCITEMIDLIST absolutePidl, UINT flags) {
  SHFILEINFOA info{};
  if (!::SHGetFileInfoA(reinterpret_cast<LPCSTR>(absolutePidl), 0, &info, sizeof info,
                        SHGFI_PIDL | SHGFI_SYSICONINDEX | flags))
    return -1;
  return info.iIcon;
}
