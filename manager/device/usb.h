// CUSB: the Manager's USB link. Finds the microphone's driver interface with
// SetupAPI (or takes the path in VT_DEVICE_PATH), opens its two pipes and runs
// the protocols of UsbProtocol over them with blocking ReadFile/WriteFile.
#pragma once

#include <windows.h>

#include "fw/handles.h"
#include "manager/device/usb_protocol.h"

// {27F53F23-71C2-4D1B-8DC4-CB078A910E2B}
extern const GUID DeviceInterfaceGuid;

constexpr size_t kDevicePathChars = 256;

// Where the discovery diagnostics go: standard output by default (a
// windowed program does not show it); the console tools send them to the
// debugger output instead.
using DiscoveryLogFn = void (*)(const char* line);
void SetDiscoveryLog(DiscoveryLogFn fn);

class CUSB : private BulkPipes, public UsbProtocol {
 public:
  CUSB();
  ~CUSB() override;  // closes the pipes

  // The first present interface of the class that opens; its device path in
  // `path` (256 characters). The invalid handle when there is none.
  static HANDLE OpenDeviceInterface(const GUID& guid, char* path);
  static bool GetUsbDeviceFileName(const GUID& guid, char* path);
  HANDLE OpenDevice();
  bool IsDevicePresent();
  HANDLE OpenPipe(const char* name);
  // Opens "PIPE01" (host to device) and "PIPE00" (device to host); pipes of
  // an earlier Open are closed first.
  bool Open();
  bool Close();
  bool IsOpen() const { return m_bOpen; }

 private:
  bool WritePipe(const void* data, uint32_t size, uint32_t* transferred, uint32_t* error) override;
  bool ReadPipe(void* data, uint32_t size, uint32_t* transferred, uint32_t* error) override;

  fw::UniqueHandle m_hWrite;
  fw::UniqueHandle m_hRead;
  bool m_bOpen = false;
  char m_devicePath[kDevicePathChars] = {};
};
