/*
 * Turns times, percentages, paths and sizes into the texts, answers and positions the main window
 * needs. The functions share no state and none calls another, so they can be used in any order.
 */
#include "encoder/ui/previewfit.h"

#include <cwchar>
#include <cwctype>

std::wstring TimeDisplayText(int positionSeconds, int lengthSeconds) {
  // Negative values count as 0. A position of 7384 gives 7384 / 3600 = 2, 123 % 60 = 3 and 7384 %
  // 60 = 4, shown as 02:03:04.
  unsigned p = positionSeconds < 0 ? 0u : static_cast<unsigned>(positionSeconds);
  unsigned l = lengthSeconds < 0 ? 0u : static_cast<unsigned>(lengthSeconds);
  wchar_t text[64];
  std::swprintf(text, 64, L"%02u:%02u:%02u/%02u:%02u:%02u", p / 3600 % 60, p / 60 % 60, p % 60,
                l / 3600 % 60, l / 60 % 60, l % 60);
  return text;
}

std::wstring PercentText(int percent) {
  wchar_t text[32];
  std::swprintf(text, 32, L"%3d%%", percent);
  return text;
}

bool IsAcceptedVideoPath(const std::wstring& path) {
  // ".mp" matches no real file; the videos the Add files dialog's filter
  // shows (".mpg", ".mpx", and the ".mp4" and ".mpeg" its "*.mp*" takes) are
  // dropped as well.
  static const wchar_t* const kExtensions[] = {L".avi", L".asf",  L".wmv", L".mp",  L".vob",
                                               L".dat", L".ts",   L".tp",  L".mkv", L".mp4",
                                               L".mpg", L".mpeg", L".mpx"};
  size_t dot = path.rfind(L'.');
  // The last dot of the whole path counts, even one in a folder name; the rest then holds a
  // backslash and matches nothing.
  std::wstring ext = dot == std::wstring::npos ? path : path.substr(dot);
  for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(c));
  for (const wchar_t* e : kExtensions)
    if (ext == e) return true;
  return false;
}

std::wstring FileNameOf(const std::wstring& path) {
  size_t slash = path.rfind(L'\\');
  // A path ending in a backslash gives an empty name.
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

PreviewPlace FitPreview(int frameWidth, int frameHeight, int videoWidth, int videoHeight) {
  PreviewPlace place;
  if (frameWidth <= 0 || frameHeight <= 0) return place;
  if (videoWidth <= 0 || videoHeight <= 0) {
    place.width = frameWidth;
    place.height = frameHeight;
    return place;
  }
  // The cast keeps the fraction, which integer division would drop. An 800x300 video in a 400x300
  // frame has factors 0.5 and 1; the smaller gives 400x150, placed at y = 75.
  double sx = static_cast<double>(frameWidth) / videoWidth;
  double sy = static_cast<double>(frameHeight) / videoHeight;
  double scale = sx < sy ? sx : sy;
  place.width = static_cast<int>(videoWidth * scale);
  place.height = static_cast<int>(videoHeight * scale);
  place.x = (frameWidth - place.width) / 2;
  place.y = (frameHeight - place.height) / 2;
  return place;
}

std::wstring JoinFolder(const std::wstring& folder, const std::wstring& name) {
  // A drive root such as "C:\" already ends in a backslash and must not get a second one.
  if (!folder.empty() && folder.back() == L'\\') return folder + name;
  return folder + L"\\" + name;
}
