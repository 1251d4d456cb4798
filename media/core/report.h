// What our mencoder.exe and mplayer.exe print, in MEncoder's and MPlayer's
// forms (the Encoder's parsers read these texts). Portable.
#pragma once

#include <cstdint>
#include <string>

namespace media {

struct EncodeProgress {
  double positionSeconds = 0;  // of the output written so far
  int64_t frames = 0;          // video frames written
  int percent = 0;             // of the source's length
  double framesPerSecond = 0;  // encoding speed
  int minutesLeft = 0;
  int megabytes = 0;  // estimated final size
  int videoKbps = 0;
  int audioKbps = 0;
};

// "Pos:   4.8s    117f (98%) 23.25fps Trem:   0min   0mb  A-V:0.000 [839:127]\r"
std::string EncodeStatusLine(const EncodeProgress& p);

// Percent done at `position` of a source `length` seconds long, 0..100.
int PercentDone(double position, double length);

// What a conversion has counted so far.
struct EncodeCounts {
  int64_t frames = 0;          // video frames written
  double secondsPerFrame = 0;  // of the output
  double length = -1;          // of the source, seconds; < 0 when unknown
  double elapsedSeconds = 0;   // since the conversion began
  int64_t videoBytes = 0;      // written so far
  int64_t audioBytes = 0;
  double audioSeconds = 0;  // of sound encoded; 0 without sound
};

// The status line's figures from the counts: the position and percent, the
// speed, the minutes left and the final size (both from the share done so
// far), and each stream's bit rate.
EncodeProgress MeasureProgress(const EncodeCounts& c);

// When a status line is due: whenever the percent changes, otherwise at
// most every 250 ms (a line per frame would flood the Encoder's reader).
class ReportThrottle {
 public:
  bool Due(int percent, uint64_t nowMs, bool force);

 private:
  int m_lastPercent = -1;
  uint64_t m_lastMs = 0;
};

// The lines after the last status line: the streams' sizes and rates, the
// damaged packets left out and the clock's jumps joined up.
std::string EncodeSummary(const EncodeCounts& c, bool hasAudio, int64_t skippedPackets,
                          int timestampJumps);

// A failure in the form the Encoder looks for: "\nSorry, WHY\n\nExiting...\n".
std::string FailureText(const std::string& why);

// A source no demuxer reads, as MEncoder says it (the Encoder looks for
// "Cannot open demuxer.").
std::string CannotOpenSourceText(const std::string& file, const std::string& why);

// A command line the converter cannot use: the parser's words, then the
// failure.
std::string EncodeCommandLineText(const std::string& error);

// The preview player's texts, in MPlayer's forms.

// "VO: [direct3d] 1280x720 => 320x180 BGRA\n": the output opened for a film
// of width x height into a window of windowWidth x windowHeight. The
// Encoder takes it for the preview's start.
std::string VideoOutLine(const std::string& output, int width, int height, long windowWidth,
                         long windowHeight, const std::string& format);

// No video output: the Encoder tries its next one.
extern const char kVideoOutFailedText[];

// The status line, with sound
// "A:   1.2 V:   1.2 A-V:  0.000 ct:  0.000   30/  30 ??% ??% ??,?% 0 0 \r",
// without "V:   1.2   30/  30 ??% ??% ??,?% 0 0 \r". The Encoder reads the
// whole seconds after "V:" as the preview's position.
std::string PlayStatusLine(bool sound, double audioSeconds, double videoSeconds, int64_t shown);

// How a preview ends: the film played to its end (or a window closed), or q.
enum class PlayEnd { kEndOfFile, kQuit };
std::string PlayEndText(PlayEnd end);

// A file the player cannot open, a video it cannot decode, an output that
// stopped working ("\n[gl] WHY\n\nExiting...\n"), a command line it cannot use.
std::string PlayCannotOpenText(const std::string& file, const std::string& why);
std::string PlayNoVideoText(const std::string& why);
std::string PlayOutputFailedText(const std::string& output, const std::string& why);
std::string PlayCommandLineText(const std::string& error);

struct MediaInfo {
  std::string fileName;  // as given, UTF-8
  std::string demuxer;   // FFmpeg's short name of the container
  bool hasVideo = false;
  std::string videoFormat;  // fourcc-like name: "H264", "MPEG4", ...
  std::string videoCodec;   // "ffh264", ...
  int64_t videoBitrate = 0;
  int width = 0;
  int height = 0;
  double framesPerSecond = 0;
  double aspect = 0;  // display aspect, 0 when unknown
  bool hasAudio = false;
  std::string audioFormat;  // the audio's wave format tag as a number, or a name
  std::string audioCodec;   // "ffaac", ...
  int64_t audioBitrate = 0;
  int audioRate = 0;
  int audioChannels = 0;
  double startTime = 0;
  double length = -1;  // seconds; < 0 when unknown (no ID_LENGTH line)
};

// The -identify lines ("ID_VIDEO_WIDTH=1280\n" ...), ending with ID_EXIT=EOF.
std::string IdentifyReport(const MediaInfo& info);

}  // namespace media
