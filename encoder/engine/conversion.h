// StartConversion: identifies one video with MPlayer and starts its
// conversion with MEncoder. What it changes in the main window goes through
// ConversionHost, which the main window implements (zetool and the tests too).
#pragma once

#include <string>

#include "encoder/engine/parsers.h"
#include "encoder/engine/redirector.h"

class ConversionHost {
 public:
  virtual ~ConversionHost() = default;
  // The file page transfers its controls; the quality index 0..2.
  virtual int UpdateQualityIndex() = 0;
  virtual void SetDisplayedLength(int seconds) = 0;
  virtual void SetOutputFolder(const std::wstring& folder) = 0;
  virtual void SetProgressRange(int low, int high) = 0;
  virtual void SetProgressPos(int pos) = 0;
  // Message box string 105 "After reinstalling the program, please try again!".
  virtual void ShowReinstallMessage() = 0;
  // The main window, receiver of WM_ENCODE_FINISHED.
  virtual MessagePoster* OwnerWindow() = 0;
};

constexpr int kConversionStarted = 0;
constexpr int kConversionNotStarted = 1;

// Runs MPlayer -identify on `source` with `info` and waits for it (1 s, then
// up to 21 polls of 500 ms, after which the child is ended); the values are
// read once its reader thread has stopped. False when MPlayer could not be
// started.
bool IdentifyVideo(const std::wstring& appFolder, const std::wstring& source,
                   CRedirMediaInfo& info);

// 0 when MEncoder runs (its end comes as WM_ENCODE_FINISHED), 1 when not.
int StartConversion(const std::wstring& source, CRedirMediaInfo& info, CDemoRedirector& encoder,
                    ConversionHost& host, const std::wstring& appFolder);
