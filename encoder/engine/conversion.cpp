#include "encoder/engine/conversion.h"

#include <windows.h>

#include "encoder/engine/command.h"

namespace {

std::wstring WindowsFolder() {
  wchar_t buf[MAX_PATH + 1] = {};
  UINT n = ::GetWindowsDirectoryW(buf, MAX_PATH);
  return n > 0 && n <= MAX_PATH ? std::wstring(buf, n) : std::wstring();
}

}  // namespace

bool IdentifyVideo(const std::wstring& appFolder, const std::wstring& source,
                   CRedirMediaInfo& info) {
  info.ReleaseChild();
  info.Reset();
  if (!info.StartChild(IdentifyCommand(appFolder, source))) return false;
  ::Sleep(1000);
  for (int polls = 0; info.m_dwThreadId != 0;) {
    ::Sleep(500);
    if (++polls >= 21) {
      HANDLE child = info.m_hChildProcess.load();
      if (child) ::TerminateProcess(child, 0);
      break;
    }
  }
  // The reader may still be appending to the collected text (a child ended
  // just now, or given up above): it is stopped and joined before the text
  // is read.
  info.ReleaseChild();
  info.ParseIdentification();
  return true;
}

int StartConversion(const std::wstring& source, CRedirMediaInfo& info, CDemoRedirector& encoder,
                    ConversionHost& host, const std::wstring& appFolder) {
  std::wstring subtitleOptions = SubtitleOptions(WindowsFolder());
  int quality = host.UpdateQualityIndex();
  host.SetDisplayedLength(0);
  ConversionPaths paths = MakeConversionPaths(source);
  host.SetOutputFolder(paths.folder);
  subtitleOptions += paths.subtitlePath;
  // A double quote cannot stand in a Windows path; refusing it keeps every
  // path of both command lines inside its quotes.
  if (!IsQuotablePath(source) || !IsQuotablePath(appFolder)) return kConversionNotStarted;

  if (!IdentifyVideo(appFolder, source, info)) {
    host.ShowReinstallMessage();
    return kConversionNotStarted;
  }
  double frameRate = OutputFrameRate(info.m_dFrameRate);
  std::wstring scaling = ScalingText(info.m_nWidth);
  if (info.m_nWidth == 0 || info.m_nLength == 0) return kConversionNotStarted;
  if (frameRate == 0.0) return kConversionNotStarted;

  std::wstring command = ConversionCommand(appFolder, source, paths.outputPath, frameRate, quality,
                                           scaling, subtitleOptions);
  // The previous run's reader is stopped before its results are reset: a
  // late reader would otherwise overwrite them, or post its end message as
  // if it were this run's.
  encoder.ReleaseChild();
  encoder.m_nPercent = 0;
  encoder.m_bSucceeded = true;
  encoder.m_pOwner = host.OwnerWindow();
  if (!encoder.StartChild(command)) {
    host.ShowReinstallMessage();
    return kConversionNotStarted;
  }
  host.SetProgressRange(0, 99);
  host.SetProgressPos(0);
  return kConversionStarted;
}
