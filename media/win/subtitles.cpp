/*
 * Reads a SAMI subtitle file, decodes its bytes to wide text, has it parsed into cues and draws
 * the cue for a given time into video frames. Load opens the text raster at once for a known frame
 * size, while LoadForPreview leaves that to the first Draw that has a cue to show. Draw finds the
 * cue, reopens the raster when the frame size differs, renders the text if the cue is a new one
 * and blends the kept image into the planes.
 */
#include "media/win/subtitles.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace media {

bool ReadSubtitleText(const std::wstring& path, unsigned codePage, std::wstring* text) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(_wfopen(path.c_str(), L"rb"), &std::fclose);
  if (f == nullptr) return false;
  std::string bytes;
  char buffer[65536];
  size_t n;
  // Reading stops at 64 MiB and the rest is ignored without an error, which keeps the lengths
  // passed as int below in range.
  while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0 && bytes.size() < (64u << 20))
    bytes.append(buffer, n);
  f.reset();
  text->clear();
  if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
    // Little-endian pairs: the bytes 41 00 give 0x0041. An odd last byte is dropped.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      *text += wchar_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));
    return true;
  }
  size_t skip = 0;
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    codePage = CP_UTF8;
    skip = 3;
  }
  // An empty file, or one with only the mark, is a success with empty text; MultiByteToWideChar
  // would fail on a length of 0.
  if (bytes.size() <= skip) return true;
  int count =
      MultiByteToWideChar(codePage, 0, bytes.data() + skip, int(bytes.size() - skip), nullptr, 0);
  if (count <= 0) return false;
  text->resize(size_t(count));
  MultiByteToWideChar(codePage, 0, bytes.data() + skip, int(bytes.size() - skip), text->data(),
                      count);
  return true;
}

std::wstring SubtitleFileFor(const std::wstring& video) {
  size_t slash = video.find_last_of(L"\\/");
  size_t dot = video.rfind(L'.');
  // A dot before the last slash belongs to a folder: "C:\v1.2\film" becomes "C:\v1.2\film.smi".
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) {
    return video + L".smi";
  }
  return video.substr(0, dot) + L".smi";
}

bool BurntSubtitles::Load(const EncodeOptions& o, int frameWidth, int frameHeight) {
  std::wstring text;
  if (o.subtitles.empty() ||
      !ReadSubtitleText(o.subtitles, CodePageNumber(o.subtitleCodePage), &text))
    return false;
  m_cues = ParseSami(text);
  if (m_cues.empty()) return false;
  m_font = o.font;
  m_textScale = o.textScale;
  m_outline = o.outline;
  m_blur = o.blur;
  if (!OpenRaster(frameWidth, frameHeight)) {
    // Without cues Draw returns at once, so a failed Load draws nothing.
    m_cues.clear();
    return false;
  }
  return true;
}

bool BurntSubtitles::LoadForPreview(const std::wstring& path, unsigned codePage,
                                    const std::wstring& font, int referenceWidth) {
  std::wstring text;
  if (!ReadSubtitleText(path, codePage, &text)) return false;
  m_cues = ParseSami(text);
  m_font = font;
  m_referenceWidth = referenceWidth;
  return !m_cues.empty();
}

bool BurntSubtitles::OpenRaster(int frameWidth, int frameHeight) {
  m_raster = std::make_unique<TextRaster>();
  // Forgetting the shown cue makes Draw render it again at the new size.
  m_shown = nullptr;
  m_rasterWidth = frameWidth;
  m_rasterHeight = frameHeight;
  if (!m_raster->Open(m_font, SubtitleFontPixels(m_textScale, frameWidth, frameHeight))) {
    m_raster.reset();
    return false;
  }
  return true;
}

int BurntSubtitles::Scaled(int pixels, int frameWidth) const {
  if (m_referenceWidth <= 0 || pixels <= 0) return pixels;
  // Rounded to nearest: 2 pixels for a width of 640 become 3 at 960, and at least 1 however narrow
  // the frame.
  return std::max(1, (pixels * frameWidth + m_referenceWidth / 2) / m_referenceWidth);
}

void BurntSubtitles::Draw(AVFrame* frame, int64_t ms) {
  if (m_cues.empty()) return;
  const SubtitleCue* cue = CueAt(m_cues, ms);
  if (cue == nullptr) return;
  // The preview's pictures change size with its window: the text with them.
  if ((!m_raster || frame->width != m_rasterWidth || frame->height != m_rasterHeight) &&
      !OpenRaster(frame->width, frame->height)) {
    return;
  }
  // The cue's address tells whether it changed, so successive frames of one cue reuse m_image.
  if (cue != m_shown) {
    // A twentieth is kept free on each side: at 640 wide, text wraps at 576.
    int margin = frame->width / 20;
    int outline = Scaled(m_outline, frame->width), blur = Scaled(m_blur, frame->width);
    m_image =
        MakeSubtitleImage(m_raster->Render(cue->text, frame->width - 2 * margin), outline, blur);
    m_shown = cue;
  }
  int x = 0, y = 0;
  SubtitlePosition(m_image.width, m_image.height, frame->width, frame->height, &x, &y);
  FramePlanes planes{frame->data[0],     frame->data[1], frame->data[2], frame->linesize[0],
                     frame->linesize[1], frame->width,   frame->height};
  DrawSubtitle(m_image, x, y, planes);
}

}  // namespace media
