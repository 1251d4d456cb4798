/*
 * Reads and writes settings as registry values under HKEY_CURRENT_USER, and derives the program's
 * name from its file path. Each call opens the section's key and closes it again through UniqueKey
 * on every return path, so no key stays open between calls. Readers return the caller's default on
 * any failure or wrong value type; writers create the key if needed and return false on failure.
 */
#include "fw/profile.h"

#include <vector>

#include "fw/handles.h"

namespace fw {

tstring Profile::KeyPath() const { return _T("Software\\") + m_company + _T("\\") + m_application; }

tstring Profile::GetString(const TCHAR* section, const TCHAR* entry, const tstring& def) const {
  UniqueKey key;
  if (::RegOpenKeyEx(HKEY_CURRENT_USER, SectionPath(section).c_str(), 0, KEY_QUERY_VALUE,
                     key.put()) != ERROR_SUCCESS)
    return def;
  DWORD type = 0, bytes = 0;
  // The first query asks only for type and size. REG_EXPAND_SZ is accepted, but its %variables%
  // are returned unexpanded.
  if (::RegQueryValueEx(key.get(), entry, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return def;
  // The extra character leaves room for a terminator: "abc" stored as UTF-16 without one is 6
  // bytes and gets 4 characters. If the value grows before the second query, that query fails and
  // the default is returned.
  std::vector<TCHAR> buf(bytes / sizeof(TCHAR) + 1);
  bytes = static_cast<DWORD>(buf.size() * sizeof(TCHAR));
  if (::RegQueryValueEx(key.get(), entry, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()),
                        &bytes) != ERROR_SUCCESS)
    return def;
  buf.back() = 0;  // a stored value need not end with a terminator
  return tstring(buf.data());
}

bool Profile::WriteString(const TCHAR* section, const TCHAR* entry, const tstring& value) const {
  UniqueKey key;
  if (::RegCreateKeyEx(HKEY_CURRENT_USER, SectionPath(section).c_str(), 0, nullptr, 0,
                       KEY_SET_VALUE, nullptr, key.put(), nullptr) != ERROR_SUCCESS)
    return false;
  // The size is in bytes and includes the terminator: "abc" in UTF-16 is 8.
  return ::RegSetValueEx(key.get(), entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(TCHAR))) == ERROR_SUCCESS;
}

UINT Profile::GetInt(const TCHAR* section, const TCHAR* entry, UINT def) const {
  UniqueKey key;
  if (::RegOpenKeyEx(HKEY_CURRENT_USER, SectionPath(section).c_str(), 0, KEY_QUERY_VALUE,
                     key.put()) != ERROR_SUCCESS)
    return def;
  DWORD type = 0, value = 0, bytes = sizeof(value);
  // A value longer than 4 bytes fails the query, and a shorter or equal one of another type is
  // refused by the type check, so a number stored with WriteString reads as the default.
  if (::RegQueryValueEx(key.get(), entry, nullptr, &type, reinterpret_cast<BYTE*>(&value),
                        &bytes) != ERROR_SUCCESS ||
      type != REG_DWORD)
    return def;
  return value;
}

bool Profile::WriteInt(const TCHAR* section, const TCHAR* entry, UINT value) const {
  UniqueKey key;
  if (::RegCreateKeyEx(HKEY_CURRENT_USER, SectionPath(section).c_str(), 0, nullptr, 0,
                       KEY_SET_VALUE, nullptr, key.put(), nullptr) != ERROR_SUCCESS)
    return false;
  DWORD v = value;
  return ::RegSetValueEx(key.get(), entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v),
                         sizeof(v)) == ERROR_SUCCESS;
}

tstring ProgramName() {
  std::vector<TCHAR> path(MAX_PATH);
  for (;;) {
    DWORD n = ::GetModuleFileName(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return tstring();
    // On truncation the return value equals the buffer size, so only a smaller one means the whole
    // path fitted.
    if (n < path.size()) {
      tstring name(path.data(), n);
      size_t slash = name.find_last_of(_T("\\/"));
      // The folder goes first, so a dot in its name cannot be taken for the extension:
      // C:\my.apps\tool.v2.exe gives tool.v2.
      if (slash != tstring::npos) name.erase(0, slash + 1);
      size_t dot = name.rfind(_T('.'));
      if (dot != tstring::npos) name.erase(dot);
      return name;
    }
    // The buffer doubles from 260 up to 33280 characters, beyond the longest Windows path; if that
    // is still too small, the result is empty.
    if (path.size() >= 32768) return tstring();
    path.resize(path.size() * 2);
  }
}

}  // namespace fw
