// The small computations of the main window, kept apart from any window so
// they can be checked on their own. Portable.
#pragma once

#include <string>

// The time label: "%02u:%02u:%02u/%02u:%02u:%02u" of position and length,
// hours taken modulo 60 as the label always did.
std::wstring TimeDisplayText(int positionSeconds, int lengthSeconds);
// The time label while converting: "%3d%%".
std::wstring PercentText(int percent);

// Dropped files: the text from the last "." (the whole path without one),
// lower-cased, equals one of the video extensions (".avi", ".asf", ".wmv",
// ".mp", ".vob", ".dat", ".ts", ".tp", ".mkv", ".mp4", ".mpg", ".mpeg", ".mpx").
bool IsAcceptedVideoPath(const std::wstring& path);

// The file name after the last backslash (the whole path without one).
std::wstring FileNameOf(const std::wstring& path);

// Where a video of videoWidth x videoHeight goes inside a frame of
// frameWidth x frameHeight: as large as possible, aspect kept, centred.
// A video without a known size fills the frame.
struct PreviewPlace {
  int x = 0, y = 0, width = 0, height = 0;
};
PreviewPlace FitPreview(int frameWidth, int frameHeight, int videoWidth, int videoHeight);

// The paths of a multi-selection of the file open dialog: the buffer holds
// either one full path, or the folder followed by the file names, each ended
// by a zero, the list ended by a second zero.
std::wstring JoinFolder(const std::wstring& folder, const std::wstring& name);
