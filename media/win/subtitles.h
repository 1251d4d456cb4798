// The SAMI file's cues drawn into the frames at their times.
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

class BurntSubtitles {
 public:
  // False (and nothing is drawn) when the file is missing or has no cues.
  bool Load(const EncodeOptions& options, int frameWidth, int frameHeight);
  size_t CueCount() const { return m_cues.size(); }
  const std::wstring& Family() const { return m_raster ? m_raster->Family() : m_none; }
  // Draws the cue shown at `ms` into a writable yuv420p frame.
  void Draw(AVFrame* frame, int64_t ms);

 private:
  std::vector<SubtitleCue> m_cues;
  std::unique_ptr<TextRaster> m_raster;
  int m_outline = 2;
  int m_blur = 2;
  const SubtitleCue* m_shown = nullptr;
  SubtitleImage m_image;
  std::wstring m_none;
};

}  // namespace media
