#include "media/win/subtitles.h"

#include <windows.h>

#include <cstdio>
#include <memory>

namespace media {

bool ReadSubtitleText(const std::wstring& path, unsigned codePage, std::wstring* text) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(_wfopen(path.c_str(), L"rb"), &std::fclose);
  if (f == nullptr) return false;
  std::string bytes;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0 && bytes.size() < (64u << 20)) bytes.append(buffer, n);
  f.reset();
  text->clear();
  if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) *text += wchar_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));
    return true;
  }
  size_t skip = 0;
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    codePage = CP_UTF8;
    skip = 3;
  }
  if (bytes.size() <= skip) return true;
  int count = MultiByteToWideChar(codePage, 0, bytes.data() + skip, int(bytes.size() - skip), nullptr, 0);
  if (count <= 0) return false;
  text->resize(size_t(count));
  MultiByteToWideChar(codePage, 0, bytes.data() + skip, int(bytes.size() - skip), text->data(), count);
  return true;
}

bool BurntSubtitles::Load(const EncodeOptions& o, int frameWidth, int frameHeight) {
  std::wstring text;
  if (o.subtitles.empty() || !ReadSubtitleText(o.subtitles, CodePageNumber(o.subtitleCodePage), &text)) return false;
  m_cues = ParseSami(text);
  if (m_cues.empty()) return false;
  m_outline = o.outline;
  m_blur = o.blur;
  m_raster = std::make_unique<TextRaster>();
  if (!m_raster->Open(o.font, SubtitleFontPixels(o.textScale, frameWidth, frameHeight))) {
    m_cues.clear();
    return false;
  }
  return true;
}

void BurntSubtitles::Draw(AVFrame* frame, int64_t ms) {
  if (m_cues.empty()) return;
  const SubtitleCue* cue = CueAt(m_cues, ms);
  if (cue == nullptr) return;
  if (cue != m_shown) {
    int margin = frame->width / 20;
    m_image = MakeSubtitleImage(m_raster->Render(cue->text, frame->width - 2 * margin), m_outline, m_blur);
    m_shown = cue;
  }
  int x = 0, y = 0;
  SubtitlePosition(m_image.width, m_image.height, frame->width, frame->height, &x, &y);
  FramePlanes planes{frame->data[0], frame->data[1], frame->data[2], frame->linesize[0], frame->linesize[1],
                     frame->width, frame->height};
  DrawSubtitle(m_image, x, y, planes);
}

}  // namespace media
