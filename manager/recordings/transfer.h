// Reading one recording file from the microphone into memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "manager/device/usb_protocol.h"
#include "manager/recordings/records.h"

constexpr uint32_t kReadFileStep = 131072;  // bytes per ReadBlock call

// (total bytes, bytes done) after each step of a read.
using ReadProgressFn = std::function<void(uint32_t total, uint32_t done)>;

// The list protocol of the recordings page: Raw_RecListData into the
// 131072-byte list buffer, then every whole 64-byte record into the table.
// False (and an empty table) when the device sent no list.
bool FetchRecordList(UsbProtocol& usb, std::vector<RecordEntry>* table);

// Selects the file target, sends the path "\\mtd<partition>\<name>", opens the
// file, reads its size and then the file in 131072-byte steps, and closes it.
// True with the whole file in `block`; false (and `block` empty) when the
// device refuses to open the file, reports a size it cannot be a recording of
// (below 512 bytes, or too large to hold), or a block transfer fails. The
// device file is closed in every case where it was opened.
bool ReadRecordingFile(UsbProtocol& usb, const RecordEntry& entry, std::vector<uint8_t>* block,
                       const ReadProgressFn& progress = nullptr);
