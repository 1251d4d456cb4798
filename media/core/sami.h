// SAMI subtitles (.smi): the cues of a subtitle file, already decoded to
// wide characters (the caller decodes the file's code page). Portable.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace media {

constexpr int64_t kCueForever = std::numeric_limits<int64_t>::max();

struct SubtitleCue {
  int64_t startMs = 0;
  int64_t endMs = kCueForever;  // the next SYNC's start, or the end of the film
  std::wstring text;            // lines separated by '\n', never empty
};

// Each <SYNC Start=ms> shows the text of its first <P> until the next SYNC;
// a SYNC whose text is empty or only blanks (&nbsp;) clears the screen.
// Tags other than <br> are dropped, entities decoded, blanks collapsed.
// Cues come out sorted by start time and never overlap.
std::vector<SubtitleCue> ParseSami(const std::wstring& text);

// The cue shown at ms, or nullptr.
const SubtitleCue* CueAt(const std::vector<SubtitleCue>& cues, int64_t ms);

}  // namespace media
