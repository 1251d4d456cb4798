// Subtitle text rasterised by GDI with a font that has Hangul: the font file
// the command names (Windows' Gulim), or where that is missing a font of the
// system with Korean characters.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "fw/handles.h"
#include "media/core/overlay.h"

namespace media {

class TextRaster {
 public:
  TextRaster() = default;
  TextRaster(const TextRaster&) = delete;
  TextRaster& operator=(const TextRaster&) = delete;

  // Chooses the family and makes the font `pixels` high (em).
  bool Open(const std::wstring& fontFile, int pixels);
  const std::wstring& Family() const { return m_family; }

  // The text's coverage, lines centred, wrapped at maxWidth.
  Coverage Render(const std::wstring& text, int maxWidth);

 private:
  // A font file added for this process only, removed again at the end.
  class PrivateFontFile {
   public:
    explicit PrivateFontFile(std::wstring file) : m_file(std::move(file)) {}
    ~PrivateFontFile() { RemoveFontResourceExW(m_file.c_str(), FR_PRIVATE, nullptr); }
    PrivateFontFile(const PrivateFontFile&) = delete;
    PrivateFontFile& operator=(const PrivateFontFile&) = delete;

   private:
    std::wstring m_file;
  };

  // Ended in the reverse order: the font taken out of the DC, the DC, the
  // font, then the font file.
  std::unique_ptr<PrivateFontFile> m_addedFile;
  fw::UniqueFont m_font;
  std::unique_ptr<fw::MemoryDC> m_dc;
  std::unique_ptr<fw::SelectGuard> m_selected;
  std::wstring m_family;
};

}  // namespace media
