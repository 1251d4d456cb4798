// The USB driver's version, as its setup program stores it in the registry.
#pragma once

#include <cstdint>

// HKEY_LOCAL_MACHINE\SOFTWARE\Veltrane, "TRILLOVOX_USB_DRIVER_VER" or else
// "KELVORA_USB_DRIVER_VER" (32-bit values); 0 when neither is there. The
// 64-bit view of the registry is asked first, then the 32-bit view, where a
// 32-bit driver setup writes them.
uint32_t ReadDriverVersion();

// True when the driver's version is 3 or more.
bool CheckDriverVersion();
