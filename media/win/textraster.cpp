/*
 * Picks a font family that can show Korean, then turns text into a map of one coverage byte per
 * pixel using GDI. Open must succeed before Render, since it creates the memory DC and leaves the
 * chosen font selected in it. Each Render call measures the text, draws it white on black into a
 * bitmap of its own and copies the brightness out.
 */
#include "media/win/textraster.h"

#include <algorithm>
#include <set>
#include <vector>

#include "fw/handles.h"

namespace media {
namespace {

int CALLBACK CollectFamily(const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM param) {
  // Names starting with '@' are the variants for vertical text.
  if ((type & TRUETYPE_FONTTYPE) && lf->lfFaceName[0] != L'@') {
    reinterpret_cast<std::vector<std::wstring>*>(param)->push_back(lf->lfFaceName);
  }
  // Nonzero carries the enumeration on to the next font.
  return 1;
}

std::vector<std::wstring> Families(HDC dc, BYTE charset) {
  LOGFONTW lf = {};
  lf.lfCharSet = charset;
  std::vector<std::wstring> names;
  EnumFontFamiliesExW(dc, &lf, CollectFamily, reinterpret_cast<LPARAM>(&names), 0);
  return names;
}

bool Contains(const std::vector<std::wstring>& names, const std::wstring& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

bool TextRaster::Open(const std::wstring& fontFile, int pixels) {
  m_dc = std::make_unique<fw::MemoryDC>(nullptr);
  if (!*m_dc) return false;
  HDC dc = m_dc->get();
  // Listed before the file is added, so that the names new afterwards are the file's own. A family
  // already installed is not among them.
  std::vector<std::wstring> before = Families(dc, DEFAULT_CHARSET);
  std::vector<std::wstring> fromFile;
  if (!fontFile.empty() && GetFileAttributesW(fontFile.c_str()) != INVALID_FILE_ATTRIBUTES &&
      AddFontResourceExW(fontFile.c_str(), FR_PRIVATE, nullptr) > 0) {
    // From here the destructor takes the font file out again, also when a later step fails.
    m_addedFile = std::make_unique<PrivateFontFile>(fontFile);
    for (const std::wstring& name : Families(dc, DEFAULT_CHARSET)) {
      if (!Contains(before, name)) fromFile.push_back(name);
    }
  }
  // Asked after the file was added, so its fonts count here too.
  std::vector<std::wstring> hangul = Families(dc, HANGUL_CHARSET);
  // Gulim when the system has it (on Windows its file is already installed),
  // else the named file's own family, else any family with Hangul.
  for (const wchar_t* gulim : {L"Gulim", L"\uAD74\uB9BC"}) {
    if (m_family.empty() && Contains(hangul, gulim)) m_family = gulim;
  }
  if (m_family.empty() && !fromFile.empty()) m_family = fromFile.front();
  if (m_family.empty() && !hangul.empty()) m_family = hangul.front();
  if (m_family.empty()) m_family = L"Arial";
  // A negative height asks for the em size rather than the cell height. Antialiasing in grey gives
  // the partial values that Render reads as coverage.
  m_font.reset(CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH,
                           m_family.c_str()));
  if (!m_font) return false;
  m_selected = std::make_unique<fw::SelectGuard>(dc, m_font.get());
  return true;
}

Coverage TextRaster::Render(const std::wstring& text, int maxWidth) {
  HDC dc = m_dc ? m_dc->get() : nullptr;
  Coverage c;
  const UINT format = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
  RECT r = {0, 0, std::max(16, maxWidth), 0};
  // Only measures: the rectangle takes the height of the wrapped lines, and its width may shrink
  // to a short line or grow for a word too long to break.
  DrawTextW(dc, text.c_str(), int(text.size()), &r, format | DT_CALCRECT);
  // Such a long word is cut at the limit rather than widening the bitmap.
  int width = std::min<int>(r.right - r.left, std::max(16, maxWidth));
  int height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return c;

  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;  // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  fw::UniqueBitmap dib(CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!dib) return c;
  // Declared after the bitmap, so it is deselected before being deleted.
  fw::SelectGuard selected(dc, dib.get());
  std::fill_n(static_cast<uint32_t*>(bits), size_t(width) * height, 0u);
  SetTextColor(dc, RGB(255, 255, 255));
  SetBkMode(dc, TRANSPARENT);
  RECT draw = {0, 0, width, height};
  DrawTextW(dc, text.c_str(), int(text.size()), &draw, format);
  // GDI may batch its drawing; it has to be finished before the bits are read directly.
  GdiFlush();
  c.width = width;
  c.height = height;
  c.value.resize(size_t(width) * height);
  const uint8_t* px = static_cast<const uint8_t*>(bits);
  for (size_t i = 0; i < c.value.size(); ++i) {
    // White on black makes brightness the coverage: a pixel of 0x808080 gives 128. Rows of 32-bit
    // pixels have no padding, so one index runs through the whole bitmap.
    c.value[i] = std::max({px[i * 4], px[i * 4 + 1], px[i * 4 + 2]});
  }
  return c;
}

}  // namespace media
