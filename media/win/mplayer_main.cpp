// bin\mplayer.exe: tells the Encoder a video's size, frame rate and length
// (MPlayer's -identify lines), and plays its preview inside the Encoder's
// window (-wid).
#include <windows.h>

#include <string>
#include <vector>

#include "media/core/options.h"
#include "media/core/report.h"
#include "media/win/av.h"
#include "media/win/player.h"
#include "media/win/source.h"

namespace media {
namespace {

std::string BaseName(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return Utf8(slash == std::wstring::npos ? path : path.substr(slash + 1));
}

int Identify(const PlayOptions& o) {
  Source source;
  std::string error;
  if (!source.Open(o.file, &error)) {
    if (!o.reallyQuiet) Print("Cannot open \"" + Utf8(o.file) + "\": " + error + "\n");
    Print("ID_EXIT=EOF\n");
    return 1;
  }
  MediaInfo info = source.Info(BaseName(o.file));
  // Only a video we can decode counts: what the converter could not read is
  // reported without its picture's lines.
  if (info.hasVideo && !source.OpenDecoder(source.VideoIndex(), 1, &error)) info.hasVideo = false;
  if (info.hasAudio && !source.OpenDecoder(source.AudioIndex(), 1, &error)) info.hasAudio = false;
  Print(IdentifyReport(info));
  return 0;
}

}  // namespace
}  // namespace media

int wmain(int argc, wchar_t** argv) {
  av_log_set_level(AV_LOG_QUIET);
  std::vector<std::wstring> args(argv + 1, argv + argc);
  media::PlayOptions options;
  std::wstring error;
  if (!media::ParsePlayArgs(args, &options, &error)) {
    media::Print(media::PlayCommandLineText(media::Utf8(error)));
    return 1;
  }
  if (options.identify) return media::Identify(options);
  if (options.parentWindow != 0) return media::Play(options);
  // Only the preview inside another window is ours: no window of its own.
  media::Print(media::kVideoOutFailedText);
  return 1;
}
