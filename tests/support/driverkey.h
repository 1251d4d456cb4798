// The USB driver's version values the Manager reads from the real registry
// (HKLM\SOFTWARE\Veltrane, in its 64-bit or its 32-bit view), as the driver's
// setup writes them.
#pragma once

#include <windows.h>

namespace driverkey {

constexpr const char* kNames[] = {"TRILLOVOX_USB_DRIVER_VER", "KELVORA_USB_DRIVER_VER"};

// Sets one of them to `value` in `view` (KEY_WOW64_64KEY or KEY_WOW64_32KEY).
inline bool Set(const char* name, DWORD value, REGSAM view = KEY_WOW64_64KEY) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Veltrane", 0, nullptr, 0, KEY_WRITE | view,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  LSTATUS r =
      RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

// Both values gone from both views. Only the values, not the key: the setups
// keep theirs below it (Setup\...), a setup test beside may have one there,
// and a key with subkeys is not deleted, so an earlier test's values stayed.
inline void Clear() {
  for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Veltrane", 0, KEY_SET_VALUE | view, &key) !=
        ERROR_SUCCESS)
      continue;
    for (const char* name : kNames) RegDeleteValueA(key, name);
    RegCloseKey(key);
  }
}

}  // namespace driverkey
