// The SAMI file's cues drawn into the frames at their times: burnt into the
// converted film, and shown over the preview's pictures with the same look.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "media/core/options.h"
#include "media/core/overlay.h"
#include "media/core/sami.h"
#include "media/win/av.h"
#include "media/win/textraster.h"

namespace media {

// The file's text decoded: a UTF-8 or UTF-16 byte order mark wins over the
// code page. False when the file cannot be read.
bool ReadSubtitleText(const std::wstring& path, unsigned codePage, std::wstring* text);

// The SAMI file a player shows with a video: the video's name with ".smi".
std::wstring SubtitleFileFor(const std::wstring& video);

class BurntSubtitles {
 public:
  // False (and nothing is drawn) when the file is missing or has no cues.
  bool Load(const EncodeOptions& options, int frameWidth, int frameHeight);
  // The preview's: the cues of `path`, drawn at whatever size the frames
  // come in, as the conversion draws them into a film `referenceWidth`
  // wide (the outline and its softening grow and shrink with the picture).
  bool LoadForPreview(const std::wstring& path, unsigned codePage, const std::wstring& font,
                      int referenceWidth);
  size_t CueCount() const { return m_cues.size(); }
  const std::wstring& Family() const { return m_raster ? m_raster->Family() : m_none; }
  // Whether a cue is shown at `ms`.
  bool Showing(int64_t ms) const { return CueAt(m_cues, ms) != nullptr; }
  // Draws the cue shown at `ms` into a writable yuv420p frame.
  void Draw(AVFrame* frame, int64_t ms);

 private:
  bool OpenRaster(int frameWidth, int frameHeight);
  // The outline's or blur's pixels at this width (the preview's), never 0 for 0 < pixels.
  int Scaled(int pixels, int frameWidth) const;

  std::vector<SubtitleCue> m_cues;
  std::unique_ptr<TextRaster> m_raster;
  std::wstring m_font;
  double m_textScale = 4;
  int m_outline = 2;
  int m_blur = 2;
  int m_referenceWidth = 0;  // the preview's: outline and blur are for this width
  int m_rasterWidth = 0, m_rasterHeight = 0;
  const SubtitleCue* m_shown = nullptr;
  SubtitleImage m_image;
  std::wstring m_none;
};

}  // namespace media
