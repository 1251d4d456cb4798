// The microphone's side of both protocols, as micsim plays it: raw commands
// answered with 64-byte replies, transfer commands with 32-byte answers and
// data phases, over a store folder of recordings. Portable: micsim connects it
// to named pipes, tests drive it in-process.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "manager/recordings/records.h"

// Faults the simulator can play, for tests. Counts are 1-based; 0 is off.
struct DeviceFaults {
  int refuseTransfer = 0;     // refuse the Nth transfer command
  int zeroLengthRaw = 0;      // answer the Nth raw command with length 0
  int shortRead = 0;          // the Nth P_READ delivers half its data and ends the transfer
  uint64_t vanishAfter = 0;   // vanish after this many bytes of file data
  bool wrongVersion = false;  // Raw_GetVer answers 1, 5
  int records = -1;           // serve this many made-up records (up to 2048) instead of the store's
  int slowListMs = 0;         // take this long before answering the list command (a slow device)
  int slowReadMs = 0;         // take this long before answering each P_READ (a slow transfer)
  // Called before the list command and each P_READ are answered: a device
  // that stalls until its caller lets it go (micsim waits for a named event).
  std::function<void()> hold;
};

class DeviceModel {
 public:
  DeviceModel(std::string storeDir, DeviceFaults faults);
  ~DeviceModel();
  DeviceModel(const DeviceModel&) = delete;
  DeviceModel& operator=(const DeviceModel&) = delete;

  // Reads STORE/records.tsv: song number, title, nation, quality, year,
  // partition, file name (tab-separated). False with a reason when unusable.
  bool Load(std::string* error);
  const std::vector<RecordEntry>& Records() const { return m_records; }

  // Bytes from the host (PIPE01), in any pieces.
  void HostWrite(const uint8_t* data, size_t size);
  // The next piece for the host (PIPE00), each written with one call; an
  // empty piece ends a transfer early (a zero-length write). False when
  // nothing is pending.
  bool PopOutput(std::vector<uint8_t>* piece);
  // Puts a piece taken by PopOutput back in front: the host closed the
  // connection it was going to before reading it, and it stays in the
  // device until the host reads again.
  void UnpopOutput(std::vector<uint8_t> piece) { m_output.push_front(std::move(piece)); }
  bool HasOutput() const { return !m_output.empty() || m_testBlocksLeft > 0; }
  // True once the device has "vanished" (fault): the pipes close.
  bool Vanished() const { return m_vanished; }

  // What the host last wrote with P_WRITE (for tests).
  const std::vector<uint8_t>& LastWrite() const { return m_written; }
  uint64_t FileBytesSent() const { return m_fileBytesSent; }

 private:
  void HandlePacket(const uint8_t* packet);
  void HandleRaw(const uint8_t* packet);
  void HandleTransfer(const uint8_t* packet);
  void Reply(uint8_t code, const uint8_t* data, uint16_t length);
  void ReplyValue(uint8_t code, uint32_t value);
  void Answer(uint32_t status, uint32_t value = 0);
  bool ResolvePath(std::string* file) const;
  void CloseFile();
  std::vector<uint8_t> ListAnswer() const;

  std::string m_store;
  DeviceFaults m_faults;
  std::vector<RecordEntry> m_records;
  std::vector<uint8_t> m_input;
  std::deque<std::vector<uint8_t>> m_output;
  // device state
  uint8_t m_target = 0;
  std::string m_path;
  std::FILE* m_file = nullptr;
  uint32_t m_fileSize = 0;
  // transfer state
  uint32_t m_writeExpected = 0;  // data-phase bytes still to come from the host
  std::vector<uint8_t> m_written;
  bool m_haveSum = false;
  uint16_t m_lastSum = 0;
  uint32_t m_testBlocksLeft = 0;
  // fault counters
  int m_rawCount = 0, m_transferCount = 0, m_readCount = 0;
  uint64_t m_fileBytesSent = 0;
  bool m_vanished = false;
};

// The ADP file as the device stores it (512-byte "EGRD" header, ADPCM,
// 512 trailing bytes), and the MP2 file (stream, 512 trailing bytes).
std::vector<uint8_t> FrameAdpRecording(const std::vector<uint8_t>& adpcm);
std::vector<uint8_t> FrameMp2Recording(const std::vector<uint8_t>& mp2);
