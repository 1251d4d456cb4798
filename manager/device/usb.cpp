/*
 * Finds the device's path, opens its two pipes and moves bytes over them for the UsbProtocol base.
 * Open calls OpenPipe once per direction; OpenPipe gets the base path through OpenDeviceInterface,
 * which takes the environment override or else walks the present interfaces, and then appends the
 * pipe's name. UsbProtocol reaches the handles through the WritePipe and ReadPipe overrides, so
 * Open has to succeed before a protocol command can. Diagnostics of the search go to one
 * replaceable process-wide function.
 */
#include "manager/device/usb.h"

#include <setupapi.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/format.h"

const GUID DeviceInterfaceGuid = {
    0x27F53F23, 0x71C2, 0x4D1B, {0x8D, 0xC4, 0xCB, 0x07, 0x8A, 0x91, 0x0E, 0x2B}};

namespace {

void DefaultDiscoveryLog(const char* line) {
  std::fputs(line, stdout);
  std::fflush(stdout);
}
DiscoveryLogFn g_discoveryLog = DefaultDiscoveryLog;

void Log(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string line = vt::FormatV(fmt, args);
  va_end(args);
  g_discoveryLog(line.c_str());
}

// Tries up to three times, but only a busy named pipe leads to another try. Each wait for a free
// instance lasts at most 2000 ms, and another client may take that instance before the next
// CreateFileA.
HANDLE OpenShared(const char* path) {
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 3; ++attempt) {
    h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    // A driver's device path never reports busy; a named pipe (the
    // simulator) does while all its instances are taken: wait for one.
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_PIPE_BUSY) break;
    if (!WaitNamedPipeA(path, 2000)) break;
  }
  return h;
}

// The device path given in VT_DEVICE_PATH (for the simulator), if any.
bool DevicePathOverride(char* path, bool* tooLong) {
  char value[1024];
  DWORD n = GetEnvironmentVariableA("VT_DEVICE_PATH", value, sizeof value);
  *tooLong = false;
  if (n == 0) return false;
  // A value too long for the 1024 bytes makes n the size it needs, so it also lands in this
  // branch. 255 characters is the longest that fits, since n + 1 bytes are copied with the
  // terminator.
  if (n >= kDevicePathChars) {
    *tooLong = true;
    return true;
  }
  std::memcpy(path, value, n + 1);
  return true;
}

struct DevInfoDeleter {
  void operator()(void* set) const { SetupDiDestroyDeviceInfoList(set); }
};

}  // namespace

void SetDiscoveryLog(DiscoveryLogFn fn) { g_discoveryLog = fn ? fn : DefaultDiscoveryLog; }

// Only the reference may be kept here: m_hWrite and m_hRead are constructed after the UsbProtocol
// base, so its constructor must not read or write.
CUSB::CUSB() : UsbProtocol(static_cast<BulkPipes&>(*this)) {}

CUSB::~CUSB() { Close(); }

HANDLE CUSB::OpenDeviceInterface(const GUID& guid, char* path) {
  bool tooLong = false;
  if (DevicePathOverride(path, &tooLong)) {
    // An override that does not fit is an error, not a reason to fall back to the device search.
    if (tooLong) {
      path[0] = '\0';
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return INVALID_HANDLE_VALUE;
    }
    Log("Attempting to open %s\n", path);
    HANDLE h = OpenShared(path);
    if (h == INVALID_HANDLE_VALUE) Log("FAILED to open %s\n", path);
    return h;
  }

  HDEVINFO raw =
      SetupDiGetClassDevsA(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (raw == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
  // From here on every return frees the device information set.
  std::unique_ptr<void, DevInfoDeleter> set(raw);
  // Enumeration ends with ERROR_NO_MORE_ITEMS; the bound only guards against
  // a driver that never says so.
  for (DWORD index = 0; index < 4096; ++index) {
    SP_DEVICE_INTERFACE_DATA ifd{};
    ifd.cbSize = sizeof ifd;
    if (!SetupDiEnumDeviceInterfaces(raw, nullptr, &guid, index, &ifd)) {
      if (GetLastError() == ERROR_NO_MORE_ITEMS) break;
      continue;
    }
    DWORD size = 0;
    // The first call passes no buffer and is expected to fail; it only yields the size for the
    // second.
    SetupDiGetDeviceInterfaceDetailA(raw, &ifd, nullptr, 0, &size, nullptr);
    if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) continue;
    std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[size]);
    if (!buf) continue;
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buf.get());
    // The size of the record's fixed part on the platform built for (8 on x64).
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!SetupDiGetDeviceInterfaceDetailA(raw, &ifd, detail, size, nullptr, nullptr)) continue;
    size_t len =
        strnlen(detail->DevicePath, size - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath));
    if (len >= kDevicePathChars) continue;  // does not fit the path buffer
    std::memcpy(path, detail->DevicePath, len + 1);
    Log("Attempting to open %s\n", path);
    HANDLE h = OpenShared(path);
    if (h != INVALID_HANDLE_VALUE) return h;
    Log("FAILED to open %s\n", path);
  }
  return INVALID_HANDLE_VALUE;
}

// The handle is closed on return; only the text in `path` remains.
bool CUSB::GetUsbDeviceFileName(const GUID& guid, char* path) {
  fw::UniqueHandle h(OpenDeviceInterface(guid, path));
  return h.valid();
}

HANDLE CUSB::OpenDevice() {
  HANDLE h = OpenDeviceInterface(DeviceInterfaceGuid, m_devicePath);
  if (h == INVALID_HANDLE_VALUE)
    Log("Failed to open (%s) = %d", m_devicePath, static_cast<int>(GetLastError()));
  else
    Log("DeviceName = (%s)\n", m_devicePath);
  return h;
}

bool CUSB::IsDevicePresent() {
  fw::UniqueHandle h(OpenDevice());
  return h.valid();
}

HANDLE CUSB::OpenPipe(const char* name) {
  char path[kDevicePathChars] = {};
  if (!GetUsbDeviceFileName(DeviceInterfaceGuid, path)) {
    Log("Failed to GetUsbDeviceFileName err - %d\n", static_cast<int>(GetLastError()));
    return INVALID_HANDLE_VALUE;
  }
  size_t len = std::strlen(path);
  // The sum counts the separator but not the terminator. With a six-letter name a base path of 248
  // characters gives 255 and fits, while 249 gives 256 and is refused.
  if (len + 1 + std::strlen(name) >= kDevicePathChars) {
    Log("Failed to open handle - possibly long filename\n");
    return INVALID_HANDLE_VALUE;
  }
  path[len] = '\\';
  std::strcpy(path + len + 1, name);
  std::memcpy(m_devicePath, path, sizeof path);
  Log("completeDeviceName = (%s)\n", path);
  HANDLE h = OpenShared(path);
  if (h == INVALID_HANDLE_VALUE)
    Log("Failed to open (%s) = %d", path, static_cast<int>(GetLastError()));
  else
    Log("Opened successfully.\n");
  return h;
}

bool CUSB::Open() {
  // OpenPipe runs before reset lets go of an old handle, so both old pipes are closed first.
  Close();
  m_hWrite.reset(OpenPipe("PIPE01"));
  m_hRead.reset(OpenPipe("PIPE00"));
  m_bOpen = true;
  return m_hWrite.valid() && m_hRead.valid();
}

bool CUSB::Close() {
  m_hWrite.reset();
  m_hRead.reset();
  m_bOpen = false;
  return true;
}

bool CUSB::WritePipe(const void* data, uint32_t size, uint32_t* transferred, uint32_t* error) {
  DWORD n = 0;
  BOOL ok = WriteFile(m_hWrite.get(), data, size, &n, nullptr);
  *transferred = n;
  *error = ok ? 0 : GetLastError();
  return ok != FALSE;
}

bool CUSB::ReadPipe(void* data, uint32_t size, uint32_t* transferred, uint32_t* error) {
  DWORD n = 0;
  BOOL ok = ReadFile(m_hRead.get(), data, size, &n, nullptr);
  *transferred = n;
  *error = ok ? 0 : GetLastError();
  return ok != FALSE;
}
