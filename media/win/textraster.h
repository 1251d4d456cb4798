// Subtitle text rasterised by GDI with a font that has Hangul: the font file
// the command names (Windows' Gulim), or where that is missing a font of the
// system with Korean characters.
#pragma once

#include <windows.h>

#include <string>

#include "media/core/overlay.h"

namespace media {

class TextRaster {
 public:
  TextRaster() = default;
  ~TextRaster();
  TextRaster(const TextRaster&) = delete;
  TextRaster& operator=(const TextRaster&) = delete;

  // Chooses the family and makes the font `pixels` high (em).
  bool Open(const std::wstring& fontFile, int pixels);
  const std::wstring& Family() const { return m_family; }

  // The text's coverage, lines centred, wrapped at maxWidth.
  Coverage Render(const std::wstring& text, int maxWidth);

 private:
  HDC m_dc = nullptr;
  HFONT m_font = nullptr;
  HGDIOBJ m_oldFont = nullptr;
  std::wstring m_family;
  std::wstring m_addedFile;
};

}  // namespace media
