/*
 * Looks up the driver's version in the registry, trying the 64-bit view and then the 32-bit one,
 * and compares it with a minimum of 3. The first value found ends the search, even when it is 0.
 */
#include "manager/device/driver_version.h"

#include <windows.h>

#include "fw/handles.h"
#include "fw/trace.h"

namespace {

// Reads into a local first, so *value stays as it was on failure; data of a size other than four
// bytes counts as a failure.
bool ReadValue(HKEY key, const char* name, uint32_t* value) {
  DWORD type = 0, size = sizeof(*value);
  DWORD data = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) !=
          ERROR_SUCCESS ||
      size != sizeof data)
    return false;
  *value = data;
  return true;
}

// One view of the registry; false when neither value is there.
bool ReadFromView(REGSAM view, uint32_t* version) {
  fw::UniqueKey key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Veltrane", 0, KEY_READ | view, key.put()) !=
      ERROR_SUCCESS) {
    fw::Trace("RegOpenKeyEx >> FAIL.\n");
    return false;
  }
  bool found = false;
  if (ReadValue(key.get(), "TRILLOVOX_USB_DRIVER_VER", version)) {
    fw::Trace("DrverVer [TRILLOVOX] : %d\n", static_cast<int>(*version));
    found = true;
  } else if (ReadValue(key.get(), "KELVORA_USB_DRIVER_VER", version)) {
    fw::Trace("DrverVer [KELVORA] : %d\n", static_cast<int>(*version));
    found = true;
  }
  return found;
}

}  // namespace

uint32_t ReadDriverVersion() {
  uint32_t version = 0;
  if (ReadFromView(KEY_WOW64_64KEY, &version)) return version;
  if (ReadFromView(KEY_WOW64_32KEY, &version)) return version;
  return 0;
}

bool CheckDriverVersion() { return ReadDriverVersion() >= 3; }
