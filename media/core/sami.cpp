/*
 * Turns SAMI markup into a sorted list of timed cues and finds the cue for a given moment.
 * ParseSami walks the text once, gathering raw text for each SYNC with the help of the tag,
 * attribute and entity readers. Only after the walk does it sort the SYNCs, take each one's end
 * from the next one's start and tidy the text with CleanText. Raw text uses U+2028 as a private
 * mark for <br>, which CleanText turns into line ends. CueAt does a binary search and so needs the
 * order that ParseSami produces.
 */
#include "media/core/sami.h"

#include <algorithm>
#include <cwctype>

namespace media {
namespace {

// ASCII letters only, so the result does not depend on the locale.
wchar_t Lower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? wchar_t(c - L'A' + L'a') : c; }

// `word` must be in lower case already, as only the text's side is lowered. A text that ends early
// does not match.
bool StartsWithNoCase(const std::wstring& s, size_t at, const wchar_t* word) {
  for (size_t i = 0; word[i]; ++i) {
    if (at + i >= s.size() || Lower(s[at + i]) != word[i]) return false;
  }
  return true;
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == 0xA0; }

// The tag's name, lower case, without a leading '/'.
std::wstring TagName(const std::wstring& tag, bool* closing) {
  size_t i = 0;
  while (i < tag.size() && IsBlank(tag[i])) ++i;
  *closing = i < tag.size() && tag[i] == L'/';
  if (*closing) ++i;
  std::wstring name;
  // Stopping at '/' as well makes "br/" read as "br".
  while (i < tag.size() && !IsBlank(tag[i]) && tag[i] != L'/' && tag[i] != L'>')
    name += Lower(tag[i++]);
  return name;
}

// The value of attribute `attr` (lower case) in a tag's inside, or -1 when it
// is missing or not a number.
int64_t NumberAttribute(const std::wstring& tag, const wchar_t* attr) {
  for (size_t i = 0; i < tag.size(); ++i) {
    if (!StartsWithNoCase(tag, i, attr)) continue;
    // The name must follow a blank, so the end of a longer name such as "data-start" does not
    // count.
    if (i > 0 && !IsBlank(tag[i - 1])) continue;
    size_t j = i + std::char_traits<wchar_t>::length(attr);
    while (j < tag.size() && IsBlank(tag[j])) ++j;
    // Also passes over longer names: in "starting=5" an 'i' follows where '=' is needed, and the
    // search goes on.
    if (j >= tag.size() || tag[j] != L'=') continue;
    ++j;
    while (j < tag.size() && (IsBlank(tag[j]) || tag[j] == L'"' || tag[j] == L'\'')) ++j;
    if (j >= tag.size() || tag[j] < L'0' || tag[j] > L'9') return -1;
    int64_t v = 0;
    while (j < tag.size() && tag[j] >= L'0' && tag[j] <= L'9') {
      // Tested before multiplying, so that v * 10 + 9 still fits; a larger number is treated as
      // missing.
      if (v > (kCueForever - 9) / 10) return -1;
      v = v * 10 + (tag[j++] - L'0');
    }
    return v;
  }
  return -1;
}

// &name; and &#n; / &#xh; at text[at] (which is '&'): the character and the
// length consumed, or 0 when it is not an entity we know.
size_t Entity(const std::wstring& text, size_t at, wchar_t* out) {
  static const struct {
    const wchar_t* name;
    wchar_t ch;
  } kNamed[] = {{L"&nbsp;", L' '}, {L"&amp;", L'&'},  {L"&lt;", L'<'},
                {L"&gt;", L'>'},   {L"&quot;", L'"'}, {L"&apos;", L'\''}};
  // The names include their semicolon, so "&amp" without one stays plain text.
  for (const auto& e : kNamed) {
    if (StartsWithNoCase(text, at, e.name)) {
      *out = e.ch;
      return std::char_traits<wchar_t>::length(e.name);
    }
  }
  if (at + 2 < text.size() && text[at + 1] == L'#') {
    size_t j = at + 2;
    bool hex = j < text.size() && Lower(text[j]) == L'x';
    if (hex) ++j;
    uint32_t v = 0;
    size_t digits = 0;
    // Eight digits at most, so that even eight hexadecimal ones fit in 32 bits.
    for (; j < text.size() && digits < 8; ++j, ++digits) {
      wchar_t c = Lower(text[j]);
      if (c >= L'0' && c <= L'9')
        v = v * (hex ? 16 : 10) + (c - L'0');
      else if (hex && c >= L'a' && c <= L'f')
        v = v * 16 + (c - L'a' + 10);
      else
        break;
    }
    // The limit keeps the result to one 16-bit unit. "&#44032;" gives U+AC00 and consumes 8
    // characters.
    if (digits > 0 && j < text.size() && text[j] == L';' && v > 0 && v <= 0xFFFF) {
      *out = wchar_t(v);
      return j + 1 - at;
    }
  }
  return 0;
}

// One cue's raw text between tags: lines trimmed, blanks collapsed, empty
// lines dropped.
std::wstring CleanText(const std::wstring& raw) {
  std::wstring out, line;
  // A blank is remembered and written only before the next visible character, so runs shrink to
  // one space.
  bool blank = false;
  auto endLine = [&] {
    while (!line.empty() && line.back() == L' ') line.pop_back();
    if (!line.empty()) {
      if (!out.empty()) out += L'\n';
      out += line;
    }
    line.clear();
    blank = false;
  };
  for (wchar_t c : raw) {
    if (c == 0x2028) {  // the <br> mark
      endLine();
    } else if (IsBlank(c)) {
      // Blanks at the start of a line are forgotten.
      blank = !line.empty();
    } else {
      if (blank) line += L' ';
      blank = false;
      line += c;
    }
  }
  endLine();
  return out;
}

}  // namespace

std::vector<SubtitleCue> ParseSami(const std::wstring& text) {
  struct Sync {
    int64_t start;
    std::wstring raw;
  };
  std::vector<Sync> syncs;
  // inP means text is being gathered; seenP stays set until the next SYNC, so that a later
  // paragraph is not taken. inP is set only after a SYNC was stored, which makes syncs.back()
  // valid wherever it is used.
  bool inSync = false, inP = false, seenP = false, skip = false;
  // Without a <BODY>, reading starts at the beginning.
  size_t i = 0;
  // Text before <BODY> (the head, its styles) is never shown.
  for (size_t b = 0; b < text.size(); ++b) {
    if (text[b] == L'<' && StartsWithNoCase(text, b + 1, L"body")) {
      i = b;
      break;
    }
  }
  while (i < text.size()) {
    wchar_t c = text[i];
    if (c == L'<') {
      // Must come before the search for '>', since a comment may contain one. An unclosed comment
      // swallows the rest.
      if (text.compare(i, 4, L"<!--") == 0) {
        size_t end = text.find(L"-->", i + 4);
        i = end == std::wstring::npos ? text.size() : end + 3;
        continue;
      }
      size_t end = text.find(L'>', i + 1);
      if (end == std::wstring::npos) break;
      std::wstring tag = text.substr(i + 1, end - i - 1);
      i = end + 1;
      bool closing = false;
      std::wstring name = TagName(tag, &closing);
      if (name == L"sync" && !closing) {
        int64_t start = NumberAttribute(tag, L"start");
        // With an unusable start the paragraph is dropped and not added to the SYNC before.
        inSync = start >= 0;
        inP = seenP = false;
        if (inSync) syncs.push_back({start, {}});
      } else if (name == L"p") {
        // Only the first paragraph of a SYNC: a second one is another language.
        if (!closing && inSync && !seenP)
          inP = seenP = true;
        else
          inP = false;
      } else if (name == L"br" && inP) {
        // A real newline would not do as the mark, because CleanText treats those as blanks.
        syncs.back().raw += wchar_t(0x2028);
      } else if (name == L"style" || name == L"head" || name == L"script") {
        skip = !closing;
      } else if (name == L"body" && closing) {
        break;
      }
      continue;
    }
    if (inP && !skip) {
      if (c == L'&') {
        wchar_t ch;
        size_t n = Entity(text, i, &ch);
        if (n > 0) {
          // U+00A0 counts as a blank too, so a SYNC holding just &nbsp; ends up empty and clears
          // the screen.
          syncs.back().raw += ch == L' ' ? wchar_t(0xA0) : ch;
          i += n;
          continue;
        }
      }
      if (c != 0x2028) syncs.back().raw += c;
    }
    ++i;
  }

  // Stable, so SYNCs with equal starts keep their file order; all but the last then have no
  // duration and are dropped below.
  std::stable_sort(syncs.begin(), syncs.end(),
                   [](const Sync& a, const Sync& b) { return a.start < b.start; });
  std::vector<SubtitleCue> cues;
  for (size_t k = 0; k < syncs.size(); ++k) {
    SubtitleCue cue;
    cue.startMs = syncs[k].start;
    // Empty SYNCs are still in the list here because they end the cue before them: text at 1000
    // and a blank at 2500 give one cue, 1000 to 2500.
    cue.endMs = k + 1 < syncs.size() ? syncs[k + 1].start : kCueForever;
    cue.text = CleanText(syncs[k].raw);
    if (!cue.text.empty() && cue.endMs > cue.startMs) cues.push_back(std::move(cue));
  }
  return cues;
}

const SubtitleCue* CueAt(const std::vector<SubtitleCue>& cues, int64_t ms) {
  // Finds the first cue starting after ms; the one before it is the only candidate. It may have
  // ended already, when a clearing SYNC left a gap.
  auto it = std::upper_bound(cues.begin(), cues.end(), ms,
                             [](int64_t t, const SubtitleCue& c) { return t < c.startMs; });
  if (it == cues.begin()) return nullptr;
  --it;
  // The pointer refers into the caller's vector and is valid only while that is unchanged.
  return ms < it->endMs ? &*it : nullptr;
}

}  // namespace media
