/*
 * Turns FFmpeg error codes into text, converts between UTF-16 and UTF-8, names unspecified channel
 * layouts and prints unbuffered.
 */
#include "media/win/av.h"

#include <windows.h>

#include <cstdio>

namespace media {

std::string ErrorText(int averror) {
  char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(averror, buffer, sizeof buffer);
  return buffer;
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  // The first call only measures. Given an explicit length, it counts no terminator: a lone "é"
  // gives n = 2.
  int n =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring out(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
  return out;
}

void KnownLayout(AVChannelLayout* layout) {
  if (layout->order != AV_CHANNEL_ORDER_UNSPEC) return;
  // Read before the uninit, which clears the layout and its count with it.
  int channels = layout->nb_channels;
  av_channel_layout_uninit(layout);
  av_channel_layout_default(layout, channels);
}

void Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Output to a pipe is otherwise held back until the C library's buffer fills.
  std::fflush(stdout);
}

}  // namespace media
