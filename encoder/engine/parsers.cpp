/*
 * Turns the console text of MPlayer and MEncoder into numbers, flags and window messages.
 * Identification and preview gather their pieces in a growing string, so a text split between two
 * pieces is still found; the encode parser looks at each piece alone and keeps no text.
 * Identification values are read from the gathered text in a separate call, while preview and
 * encode update their members as pieces arrive and post to the owner window.
 */
#include "encoder/engine/parsers.h"

#include <algorithm>
#include <cwchar>

const wchar_t kExitMarker[] = L"<EXIT>";
const wchar_t kChildEndedText[] = L"\r\n<EXIT>: Child process ended\r\n";
const wchar_t kErrorMessagePrefix[] = L"\r\nError message: ";

namespace {

bool Contains(const std::wstring& text, const wchar_t* what) {
  return text.find(what) != std::wstring::npos;
}

}  // namespace

int ParseLeadingInt(const std::wstring& text, size_t from, size_t limit) {
  if (from >= text.size()) return 0;
  size_t end = limit == std::wstring::npos ? text.size() : std::min(text.size(), from + limit);
  size_t i = from;
  while (i < end && (text[i] == L' ' || text[i] == L'\t' || text[i] == L'\r' || text[i] == L'\n'))
    ++i;
  bool negative = false;
  if (i < end && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  long long value = 0;
  // The cap is applied after each digit, so value * 10 stays far inside long long however many
  // digits follow; results lie between -2147483647 and 2147483647.
  for (; i < end && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + (text[i] - L'0');
    if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
  }
  return static_cast<int>(negative ? -value : value);
}

void ParseIdentificationText(const std::wstring& text, IdentificationValues* v) {
  size_t at = text.find(L"ID_VIDEO_WIDTH=");
  // 15 is the length of the key. With the limit of 4, "12345" gives 1234.
  if (at != std::wstring::npos) v->width = ParseLeadingInt(text, at + 15, 4);
  at = text.find(L"ID_VIDEO_HEIGHT=");
  if (at != std::wstring::npos) v->height = ParseLeadingInt(text, at + 16, 4);
  at = text.find(L"ID_VIDEO_FPS=");
  if (at != std::wstring::npos && text.find(L'.', at) != std::wstring::npos)
    v->frameRate = std::wcstod(text.c_str() + at + 13, nullptr);
  at = text.find(L"ID_LENGTH=");
  if (at != std::wstring::npos && text.find(L'.', at) != std::wstring::npos)
    v->length = ParseLeadingInt(text, at + 10);
}

void MediaInfoParser::Reset() {
  m_dFrameRate = 0.0;
  m_nLength = 0;
  m_nWidth = 0;
  m_nHeight = 0;
  m_strCollected.clear();
  m_bEnded = false;
}

void MediaInfoParser::OnPiece(const wchar_t* piece) {
  m_strCollected += piece;
  if (Contains(m_strCollected, kExitMarker)) m_bEnded = true;
}

void MediaInfoParser::ParseIdentification() {
  IdentificationValues v;
  // Start from the current members, so a key absent from the text leaves its member unchanged.
  v.length = m_nLength;
  v.width = m_nWidth;
  v.height = m_nHeight;
  v.frameRate = m_dFrameRate;
  ParseIdentificationText(std::wstring(m_strCollected), &v);
  m_nLength = v.length;
  m_nWidth = v.width;
  m_nHeight = v.height;
  m_dFrameRate = v.frameRate;
}

void PreviewParser::Reset() {
  m_bVideoOutputOpened = false;
  m_nPosition = 0;
  m_bEnded = false;
  m_bVideoOutputUsable = true;
  m_strCollected.clear();
}

void PreviewParser::OnPiece(const wchar_t* piece) {
  m_strCollected += piece;
  if (!m_pOwner) return;
  if (Contains(m_strCollected, L"Error opening/initializing the selected video_out (-vo) device."))
    m_bVideoOutputUsable = false;
  if (Contains(m_strCollected, L"Could not find matching colorspace")) m_bVideoOutputUsable = false;
  // The gathered text still holds "VO: [" when the next piece comes, so the flag is what keeps the
  // message to one per run.
  if (Contains(m_strCollected, L"VO: [") && !m_bVideoOutputOpened) {
    m_bVideoOutputOpened = true;
    m_pOwner->Post(WM_PREVIEW_STARTED);
  }
  std::wstring p(piece);
  size_t v = p.find(L"V:");
  if (v != std::wstring::npos) {
    // Five characters after "V:" are read: "V:  12.5" yields "  12." and so 12. The text is
    // emptied even when the position is 0, which keeps it from growing during playback.
    int position = ParseLeadingInt(p, v + 2, 5);
    if (position > 0) m_nPosition = position;
    m_strCollected.clear();
  }
  if (Contains(m_strCollected, kExitMarker)) {
    // Set before the post: the window takes the message for this run's end
    // only when it already sees the flag.
    m_bEnded = true;
    m_pOwner->Post(WM_PREVIEW_FINISHED);
  }
}

void EncodeProgressParser::OnPiece(const wchar_t* piece) {
  if (!m_pOwner) return;
  std::wstring p(piece);
  size_t demuxer = p.find(L"Cannot open demuxer.");
  size_t sorry = p.find(L"Sorry,");
  // A match at index 0 does not count: "== Sorry, this file" clears the flag, "Sorry, this file"
  // does not.
  if (demuxer != std::wstring::npos && demuxer > 0)
    m_bSucceeded = false;
  else if (sorry != std::wstring::npos && sorry > 0)
    m_bSucceeded = false;
  // Posted after the failure checks, so a failure in the same piece is already visible to the
  // window.
  if (Contains(p, kExitMarker)) m_pOwner->Post(WM_ENCODE_FINISHED);
  size_t open = p.find(L'(');
  if (open == std::wstring::npos) return;
  size_t percent = p.find(L'%', open);
  if (percent == std::wstring::npos) return;
  size_t gap = percent - open;
  // "(11%" has a gap of 3 and reads two characters, giving 11; "(100%" has a gap of 4 and leaves
  // the last percentage standing.
  if (gap > 0 && gap < 4) m_nPercent = ParseLeadingInt(p, open + 1, gap - 1);
}
