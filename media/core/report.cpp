/*
 * Lays out counts, times and reasons as the exact console texts that other programs parse; it
 * returns strings and prints nothing. During a conversion the raw EncodeCounts pass through
 * MeasureProgress, and EncodeStatusLine sets out the result; ReportThrottle decides whether a line
 * is wanted and is the one piece of state kept between calls. EncodeSummary works from the counts
 * directly, so it does not depend on an earlier status line. Widths, spaces and line ends are part
 * of the contract with the reader, so a change of wording has to be matched in the parsers.
 */
#include "media/core/report.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace media {
namespace {

// Declared apart from its body because GCC does not accept the attribute in this place on a
// definition; it makes the compiler check the arguments against fmt.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
  char buffer[512];
  va_list args;
  va_start(args, fmt);
  int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  // vsnprintf returns the length the whole text would have had, or a negative number on failure.
  // Clamping turns 600 into the 511 characters that fitted, and -1 into an empty string.
  return std::string(buffer, size_t(std::clamp(n, 0, int(sizeof buffer) - 1)));
}

}  // namespace

std::string EncodeStatusLine(const EncodeProgress& p) {
  // The line ends in \r alone, so on a console the next one overwrites it. The widths are
  // minimums: 117 frames are padded to six places, while a longer number widens the line.
  return Format("Pos:%6.1fs %6lldf (%2d%%) %5.2ffps Trem:%4dmin%4dmb  A-V:0.000 [%d:%d]\r",
                p.positionSeconds, static_cast<long long>(p.frames), p.percent, p.framesPerSecond,
                p.minutesLeft, p.megabytes, p.videoKbps, p.audioKbps);
}

int PercentDone(double position, double length) {
  // Written as negated comparisons so that NaN also gives 0, as does a length of -1 for unknown.
  if (!(length > 0) || !(position > 0)) return 0;
  // The cast cuts the fraction: 4.99 of 5.0 seconds is 99.8 and gives 99.
  return std::clamp(int(position * 100.0 / length), 0, 100);
}

EncodeProgress MeasureProgress(const EncodeCounts& c) {
  EncodeProgress p;
  double position = double(c.frames) * c.secondsPerFrame;
  // At least a millisecond, so that the speed stays finite on the first call.
  double elapsed = std::max(0.001, c.elapsedSeconds);
  p.positionSeconds = position;
  p.frames = c.frames;
  p.percent = PercentDone(position, c.length);
  p.framesPerSecond = double(c.frames) / elapsed;
  // The floor of 0.001 avoids a division by zero and limits the estimates below to a thousandfold.
  // With an unknown length the share is 1, which leaves no time to go and the size as written.
  double done = c.length > 0 ? std::clamp(position / c.length, 0.001, 1.0) : 1.0;
  // elapsed / done estimates the whole time: 30 s at a quarter done is 120 s, of which 90 s
  // remain, shown as 1 minute.
  p.minutesLeft = int(elapsed / done * (1.0 - done) / 60.0);
  p.megabytes = int(double(c.videoBytes + c.audioBytes) / done / (1 << 20));
  // Video is measured against the output position, audio below against its own encoded length,
  // since the two streams may be written unevenly far.
  p.videoKbps = position > 0 ? int(double(c.videoBytes) * 8 / position / 1000) : 0;
  p.audioKbps = c.audioSeconds > 0 ? int(double(c.audioBytes) * 8 / c.audioSeconds / 1000) : 0;
  return p;
}

bool ReportThrottle::Due(int percent, uint64_t nowMs, bool force) {
  // The initial -1 makes the first real percent due. The subtraction is unsigned, so a clock that
  // steps back wraps to a huge gap and a line is due.
  if (!force && percent == m_lastPercent && nowMs - m_lastMs < 250) return false;
  // Remembered only when a line is due; a refused call must not restart the 250 ms. A forced line
  // does restart them.
  m_lastPercent = percent;
  m_lastMs = nowMs;
  return true;
}

std::string EncodeSummary(const EncodeCounts& c, bool hasAudio, int64_t skippedPackets,
                          int timestampJumps) {
  double seconds = double(c.frames) * c.secondsPerFrame;
  std::string out = Format(
      "\nFlushing video frames.\nWriting index...\nWriting header...\n\n"
      "Video stream: %8.3f kbit/s  (%lld B/s)  size: %lld bytes  %.3f secs  %lld frames\n",
      seconds > 0 ? double(c.videoBytes) * 8 / seconds / 1000 : 0.0,
      static_cast<long long>(seconds > 0 ? double(c.videoBytes) / seconds : 0),
      static_cast<long long>(c.videoBytes), seconds, static_cast<long long>(c.frames));
  // The flag decides, not the byte count: a sound stream that produced nothing still gets its
  // line, with zero rates.
  if (hasAudio) {
    double audio = c.audioSeconds;
    out += Format("\nAudio stream: %8.3f kbit/s  (%lld B/s)  size: %lld bytes  %.3f secs\n",
                  audio > 0 ? double(c.audioBytes) * 8 / audio / 1000 : 0.0,
                  static_cast<long long>(audio > 0 ? double(c.audioBytes) / audio : 0),
                  static_cast<long long>(c.audioBytes), audio);
  }
  if (skippedPackets > 0) {
    out += "\nSkipped " + std::to_string(skippedPackets) + " damaged packet" +
           (skippedPackets == 1 ? "" : "s") + " of the source.\n";
  }
  if (timestampJumps > 0) {
    out += "Timestamps jumped " + std::to_string(timestampJumps) +
           (timestampJumps == 1 ? " time" : " times") +
           " by more than 10 s: the film was joined up across the jumps.\n";
  }
  return out;
}

// Begins with a newline because a status line before it ends in \r and would be partly
// overwritten.
std::string FailureText(const std::string& why) { return "\nSorry, " + why + "\n\nExiting...\n"; }

std::string CannotOpenSourceText(const std::string& file, const std::string& why) {
  return "Cannot open \"" + file + "\": " + why +
         "\n============ Sorry, this file format is not recognized/supported =============\n"
         "Cannot open demuxer.\n\nExiting...\n";
}

std::string EncodeCommandLineText(const std::string& error) {
  // The newline here and the one that FailureText begins with leave an empty line between the two
  // messages.
  return error + "\n" + FailureText("the command line cannot be used.");
}

std::string VideoOutLine(const std::string& output, int width, int height, long windowWidth,
                         long windowHeight, const std::string& format) {
  return Format("VO: [%s] %dx%d => %ldx%ld %s\n", output.c_str(), width, height, windowWidth,
                windowHeight, format.c_str());
}

// A const array is local to its file by default; the extern declaration in the included header is
// what lets other files link to it.
const char kVideoOutFailedText[] =
    "Error opening/initializing the selected video_out (-vo) device.\n";

// Times are rounded to a tenth, so 3.96 s prints as 4.0 and a reader of whole seconds gets 4. The
// frame count fills both frame fields.
std::string PlayStatusLine(bool sound, double audioSeconds, double videoSeconds, int64_t shown) {
  long long frames = static_cast<long long>(shown);
  if (!sound)
    return Format("V:%6.1f %4lld/%4lld ??%% ??%% ??,?%% 0 0 \r", videoSeconds, frames, frames);
  // Positive when sound is ahead; taken from the unrounded times, so 12.34 and 12.3 give 0.040.
  return Format("A:%6.1f V:%6.1f A-V:%7.3f ct:  0.000 %4lld/%4lld ??%% ??%% ??,?%% 0 0 \r",
                audioSeconds, videoSeconds, audioSeconds - videoSeconds, frames, frames);
}

std::string PlayEndText(PlayEnd end) {
  return end == PlayEnd::kQuit ? "\n\nExiting... (Quit)\n" : "\n\nExiting... (End of file)\n";
}

std::string PlayCannotOpenText(const std::string& file, const std::string& why) {
  // Closes with the same "(End of file)" as a normal finish, so only the lines before it tell the
  // two apart.
  return "Cannot open file '" + file + "': " + why + "\nFailed to open " + file +
         ".\n\nExiting... (End of file)\n";
}

std::string PlayNoVideoText(const std::string& why) {
  return "Cannot find codec for video: " + why + "\nVideo: no video\n\nExiting... (End of file)\n";
}

std::string PlayOutputFailedText(const std::string& output, const std::string& why) {
  return "\n[" + output + "] " + why + "\n\nExiting...\n";
}

std::string PlayCommandLineText(const std::string& error) {
  return error + "\n\nExiting... (error parsing command line)\n";
}

std::string IdentifyReport(const MediaInfo& m) {
  std::string out;
  if (m.hasVideo) out += "ID_VIDEO_ID=0\n";
  if (m.hasAudio) out += "ID_AUDIO_ID=0\n";
  // Joined with + because Format would cut a long name at 511 characters.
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
  // A length of exactly 0 is still printed; only a negative one leaves the line out.
  if (m.length >= 0) out += Format("ID_LENGTH=%.2f\n", m.length);
  out += "ID_SEEKABLE=1\nID_CHAPTERS=0\n";
  if (m.hasVideo) out += "ID_VIDEO_CODEC=" + m.videoCodec + "\n";
  if (m.hasAudio) out += "ID_AUDIO_CODEC=" + m.audioCodec + "\n";
  out += "ID_EXIT=EOF\n";
  return out;
}

}  // namespace media
