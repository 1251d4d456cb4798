// What the encoder reads from MPlayer's and MEncoder's console output. The
// pieces arrive on a redirector's reader thread in arbitrary cuts; the UI
// thread reads the members without a lock, so they are atomics, changed in
// the order the parsers give. Portable: the Windows redirectors (redirector.h)
// feed these parsers and post the messages through MessagePoster.
#pragma once

#include <atomic>
#include <string>

// Window messages posted to the owner window (WM_APP + n).
constexpr unsigned WM_ENCODE_FINISHED = 0x8000 + 3;
constexpr unsigned WM_PREVIEW_STARTED = 0x8000 + 4;
constexpr unsigned WM_PREVIEW_FINISHED = 0x8000 + 5;

// The end-of-run marker and text the redirector delivers when the pipe ends.
extern const wchar_t kExitMarker[];          // "<EXIT>"
extern const wchar_t kChildEndedText[];      // "\r\n<EXIT>: Child process ended\r\n"
extern const wchar_t kErrorMessagePrefix[];  // "\r\nError message: "

// The owner window as the parsers see it: posts a message, never sends it.
class MessagePoster {
 public:
  virtual ~MessagePoster() = default;
  virtual void Post(unsigned message) = 0;
};

// Decimal integer the way the C library's atoi reads it: leading blanks,
// an optional sign, digits up to the first non-digit; 0 without digits.
// Only the first `limit` characters after `from` are looked at.
int ParseLeadingInt(const std::wstring& text, size_t from, size_t limit = std::wstring::npos);

// Identification values of an MPlayer -identify run.
struct IdentificationValues {
  int length = 0;  // whole seconds
  int width = 0;
  int height = 0;
  double frameRate = 0.0;
};

// Reads "ID_VIDEO_WIDTH=", "ID_VIDEO_HEIGHT=" (4 characters after the key),
// "ID_VIDEO_FPS=" and "ID_LENGTH=" (only when a "." follows the key
// somewhere) from their first occurrence; a missing key leaves its value.
void ParseIdentificationText(const std::wstring& text, IdentificationValues* values);

// CRedirMediaInfo's parser: collects the whole run.
class MediaInfoParser {
 public:
  void Reset();  // before each run: values 0, text empty, not ended
  void OnPiece(const wchar_t* piece);
  void ParseIdentification();  // owner's thread, after the run

  std::atomic<int> m_nLength{0};
  std::atomic<int> m_nWidth{0};
  std::atomic<int> m_nHeight{0};
  std::atomic<double> m_dFrameRate{0.0};
  std::atomic<bool> m_bEnded{false};
  std::wstring CollectedText() const { return m_strCollected; }

 private:
  std::wstring m_strCollected;
};

// CRedirMPlayer's parser: the embedded preview.
class PreviewParser {
 public:
  // Before each run (owner's thread, no reader running): not opened,
  // position 0, not ended, output usable, text empty. The owner is kept.
  void Reset();
  void OnPiece(const wchar_t* piece);

  MessagePoster* m_pOwner = nullptr;  // with none the pieces are only collected
  std::atomic<bool> m_bVideoOutputOpened{false};
  std::atomic<int> m_nPosition{0};
  std::atomic<bool> m_bEnded{false};
  std::atomic<bool> m_bVideoOutputUsable{true};
  std::wstring CollectedText() const { return m_strCollected; }

 private:
  std::wstring m_strCollected;
};

// CDemoRedirector's parser: MEncoder's progress and failures.
class EncodeProgressParser {
 public:
  void OnPiece(const wchar_t* piece);

  MessagePoster* m_pOwner = nullptr;  // with none nothing is parsed
  std::atomic<int> m_nPercent{0};
  std::atomic<bool> m_bSucceeded{true};
};
