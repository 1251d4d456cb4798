#include "media/core/report.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace media {
namespace {

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
  char buffer[512];
  va_list args;
  va_start(args, fmt);
  int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return std::string(buffer, size_t(std::clamp(n, 0, int(sizeof buffer) - 1)));
}

}  // namespace

std::string EncodeStatusLine(const EncodeProgress& p) {
  return Format("Pos:%6.1fs %6lldf (%2d%%) %5.2ffps Trem:%4dmin%4dmb  A-V:0.000 [%d:%d]\r",
                p.positionSeconds, static_cast<long long>(p.frames), p.percent, p.framesPerSecond,
                p.minutesLeft, p.megabytes, p.videoKbps, p.audioKbps);
}

int PercentDone(double position, double length) {
  if (!(length > 0) || !(position > 0)) return 0;
  return std::clamp(int(position * 100.0 / length), 0, 100);
}

std::string IdentifyReport(const MediaInfo& m) {
  std::string out;
  if (m.hasVideo) out += "ID_VIDEO_ID=0\n";
  if (m.hasAudio) out += "ID_AUDIO_ID=0\n";
  out += "ID_FILENAME=" + m.fileName + "\n";
  if (!m.demuxer.empty()) out += "ID_DEMUXER=" + m.demuxer + "\n";
  if (m.hasVideo) {
    out += "ID_VIDEO_FORMAT=" + m.videoFormat + "\n";
    out += Format("ID_VIDEO_BITRATE=%lld\n", static_cast<long long>(m.videoBitrate));
    out += Format("ID_VIDEO_WIDTH=%d\nID_VIDEO_HEIGHT=%d\n", m.width, m.height);
    out += Format("ID_VIDEO_FPS=%5.3f\n", m.framesPerSecond);
    out += Format("ID_VIDEO_ASPECT=%1.4f\n", m.aspect);
  }
  if (m.hasAudio) {
    out += "ID_AUDIO_FORMAT=" + m.audioFormat + "\n";
    out += Format("ID_AUDIO_BITRATE=%lld\nID_AUDIO_RATE=%d\nID_AUDIO_NCH=%d\n",
                  static_cast<long long>(m.audioBitrate), m.audioRate, m.audioChannels);
  }
  out += Format("ID_START_TIME=%.2f\n", m.startTime);
  if (m.length >= 0) out += Format("ID_LENGTH=%.2f\n", m.length);
  out += "ID_SEEKABLE=1\nID_CHAPTERS=0\n";
  if (m.hasVideo) out += "ID_VIDEO_CODEC=" + m.videoCodec + "\n";
  if (m.hasAudio) out += "ID_AUDIO_CODEC=" + m.audioCodec + "\n";
  out += "ID_EXIT=EOF\n";
  return out;
}

}  // namespace media
