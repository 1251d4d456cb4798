// The command lines the Encoder runs: MPlayer's identification and preview
// of one video and MEncoder's conversion, built from fixed option texts.
// Portable.
#pragma once

#include <string>

constexpr double kMaxFrameRate = 30.0;
constexpr double kReplacementFrameRate = 29.97;
constexpr int kScalingWidth = 720;

// Quality presets 0 "High", 1 "Normal", 2 "Low": the Xvid options.
const wchar_t* QualityPreset(int index);
extern const wchar_t kFrameRateOption[];  // "-ofps"
extern const wchar_t kScalingOption[];    // "-vf scale -zoom -xy"
extern const wchar_t kAudioOptions[];     // ends with one blank

// The paths a conversion derives from its source.
struct ConversionPaths {
  std::wstring folder;        // before the last backslash
  std::wstring fileName;      // after it
  std::wstring outputPath;    // "%s\\VT_%s.avi"
  std::wstring subtitlePath;  // "\"%s.smi\"": the source cut at its last full stop, quoted
};
ConversionPaths MakeConversionPaths(const std::wstring& source);

// The subtitle options for the Windows folder (fonts from its Fonts folder),
// ending in "-sub " for the quoted subtitle path to follow.
std::wstring SubtitleOptions(const std::wstring& windowsFolder);

// "\"%sbin\\mplayer.exe\" -nosound -vo null -frames 1 -really-quiet -identify \"%s\""
std::wstring IdentifyCommand(const std::wstring& appFolder, const std::wstring& source);

// The preview: "\"%s\\bin\\mplayer.exe\" -font \"%s\\Fonts\\gulim.ttc\" -vo %s -vf scale
// -subcp cp949 -osdlevel 0 -wid %d \"%s\"" of the program folder (with or without its
// trailing backslash), the Windows folder, the video output ("direct3d", "gl", "gl2"), the
// window the player draws into and the video.
std::wstring PreviewCommand(const std::wstring& appFolder, const std::wstring& windowsFolder,
                            const std::wstring& videoOutput, long long window,
                            const std::wstring& source);
// The class and the title of the window the preview player makes inside the
// window it is given.
inline constexpr wchar_t kPlayerWindowName[] = L"MPlayer - The Movie Player";

// Frame rates above 30 become 29.97.
double OutputFrameRate(double identified);
// Empty up to 720 pixels, else "-vf scale -zoom -xy 720".
std::wstring ScalingText(int width);

// "\"%sbin\\mencoder.exe\" \"%s\" -o \"%s\" %s %8.3f %s %s %s %s"
std::wstring ConversionCommand(const std::wstring& appFolder, const std::wstring& source,
                               const std::wstring& outputPath, double frameRate, int quality,
                               const std::wstring& scaling, const std::wstring& subtitleOptions);

// A path can go into a command line only without a double quote character
// (Windows file names cannot hold one); anything else would break the quoting.
bool IsQuotablePath(const std::wstring& path);
