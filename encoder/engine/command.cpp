/*
 * Builds command line texts from fixed option strings and the caller's paths; nothing is run or
 * checked for existence here. For a conversion, MakeConversionPaths derives the output and
 * subtitle paths, the caller appends the quoted subtitle path to SubtitleOptions, and
 * ConversionCommand joins everything. The texts go through Format, which returns an empty string
 * when formatting fails.
 */
#include "encoder/engine/command.h"

#include <cwchar>
#include <vector>

// These constants have external linkage only because the header declares them extern first;
// without that include, const would keep them local to this file.
const wchar_t kFrameRateOption[] = L"-ofps";
const wchar_t kScalingOption[] = L"-vf scale -zoom -xy";
const wchar_t kAudioOptions[] =
    L"-mc 0 -audio-preload 0.0 -noodml -oac mp3lame -lameopts vbr=0 -lameopts br=128 -af volnorm ";

namespace {

// Ordered from the highest bitrate to the lowest; QualityPreset indexes it directly, so a new
// entry also needs a new upper clamp there.
const wchar_t* const kQualityPresets[3] = {
    L"-ovc xvid -xvidencopts max_key_interval=120:bitrate=1200:threads=2 -ffourcc XVID",
    L"-ovc xvid -xvidencopts max_key_interval=120:bitrate=1000:threads=2 -ffourcc XVID",
    L"-ovc xvid -xvidencopts max_key_interval=120:bitrate=800:threads=2 -ffourcc XVID",
};

const wchar_t kSubtitleFormat[] =
    L"-font \"%ls\\Fonts\\gulim.ttc\" -subcp cp949 -subfont-text-scale 4 -subfont-blur 2 "
    L"-subfont-outline 2 -sub ";

// Arguments pass through C varargs: hand over c_str() pointers, not std::wstring objects. Use %ls
// for wide text, since the meaning of plain %s in wide formats differs between C libraries.
template <typename... Args>
std::wstring Format(const wchar_t* fmt, Args... args) {
  std::vector<wchar_t> buf(1024);
  for (;;) {
    int n = std::swprintf(buf.data(), buf.size(), fmt, args...);
    if (n >= 0 && static_cast<size_t>(n) < buf.size()) return std::wstring(buf.data(), n);
    // swprintf gives a negative result for a short buffer and for a real error alike, so growth
    // needs a limit: 1024, 4096 and so on up to 4194304 characters, then an empty string.
    if (buf.size() > (1u << 20)) return std::wstring();
    buf.resize(buf.size() * 4);
  }
}

}  // namespace

// Out-of-range values are clamped: -1 gives preset 0 and 7 gives preset 2.
const wchar_t* QualityPreset(int index) {
  if (index < 0) index = 0;
  if (index > 2) index = 2;
  return kQualityPresets[index];
}

ConversionPaths MakeConversionPaths(const std::wstring& source) {
  ConversionPaths p;
  size_t slash = source.rfind(L'\\');
  if (slash == std::wstring::npos) {
    p.fileName = source;
  } else {
    p.folder = source.substr(0, slash);
    p.fileName = source.substr(slash + 1);
  }
  // The source's extension stays in the name, so movie.mkv and movie.avi get different outputs.
  p.outputPath = Format(L"%ls\\VT_%ls.avi", p.folder.c_str(), p.fileName.c_str());
  size_t dot = source.rfind(L'.');
  std::wstring base = dot == std::wstring::npos ? std::wstring() : source.substr(0, dot);
  // Quoted here because it is appended as it stands after "-sub "; outputPath gets its quotes in
  // ConversionCommand.
  p.subtitlePath = Format(L"\"%ls.smi\"", base.c_str());
  return p;
}

std::wstring SubtitleOptions(const std::wstring& windowsFolder) {
  return Format(kSubtitleFormat, windowsFolder.c_str());
}

// appFolder must end in a backslash, as "bin" follows it directly.
std::wstring IdentifyCommand(const std::wstring& appFolder, const std::wstring& source) {
  return Format(
      L"\"%lsbin\\mplayer.exe\" -nosound -vo null -frames 1 -really-quiet -identify \"%ls\"",
      appFolder.c_str(), source.c_str());
}

std::wstring PreviewCommand(const std::wstring& appFolder, const std::wstring& windowsFolder,
                            const std::wstring& videoOutput, long long window,
                            const std::wstring& source) {
  std::wstring folder = appFolder;
  if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  return Format(
      L"\"%ls\\bin\\mplayer.exe\" -font \"%ls\\Fonts\\gulim.ttc\" -vo %ls -vf scale "
      L"-subcp cp949 -osdlevel 0 -wid %lld \"%ls\"",
      folder.c_str(), windowsFolder.c_str(), videoOutput.c_str(), window, source.c_str());
}

double OutputFrameRate(double identified) {
  return identified > kMaxFrameRate ? kReplacementFrameRate : identified;
}

std::wstring ScalingText(int width) {
  if (width <= kScalingWidth) return std::wstring();
  // The 720 in this text is separate from kScalingWidth; change both together.
  return std::wstring(kScalingOption) + L" 720";
}

std::wstring ConversionCommand(const std::wstring& appFolder, const std::wstring& source,
                               const std::wstring& outputPath, double frameRate, int quality,
                               const std::wstring& scaling, const std::wstring& subtitleOptions) {
  // Empty scaling leaves two blanks in a row, which still separate arguments. %8.3f pads 23.976 to
  // eight characters, giving three blanks after -ofps.
  return Format(L"\"%lsbin\\mencoder.exe\" \"%ls\" -o \"%ls\" %ls %8.3f %ls %ls %ls %ls",
                appFolder.c_str(), source.c_str(), outputPath.c_str(), kFrameRateOption, frameRate,
                QualityPreset(quality), scaling.c_str(), kAudioOptions, subtitleOptions.c_str());
}

// The builders do not call this; StartConversion tests the source and program folder first, and
// the output and subtitle paths are cut from that source.
bool IsQuotablePath(const std::wstring& path) { return path.find(L'"') == std::wstring::npos; }
