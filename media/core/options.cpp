/*
 * Turns argument lists into EncodeOptions or PlayOptions and works out the picture size to write.
 * Both parsers reset the result to its defaults, then walk the arguments once through an
 * ArgReader, which holds the position and the caller's error string. The helpers for values that
 * are lists report through the same reader, so the first failure ends the whole parse with false
 * and one message. The result may then be half filled. Rules that join several options are checked
 * after the walk, because the options may come in any order.
 */
#include "media/core/options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cwchar>

namespace media {
namespace {

// The whole string must be one decimal number within lo..hi. *out is written only on success, so a
// refused value leaves the default in place.
bool ParseInt(const std::wstring& s, int lo, int hi, int* out) {
  if (s.empty()) return false;
  wchar_t* end = nullptr;
  // wcstol reports overflow only through errno and does not clear it on success, so an old error
  // would otherwise refuse a good number.
  errno = 0;
  long v = std::wcstol(s.c_str(), &end, 10);
  if (errno != 0 || *end != 0 || v < lo || v > hi) return false;
  *out = int(v);
  return true;
}

bool ParseDouble(const std::wstring& s, double lo, double hi, double* out) {
  size_t b = s.find_first_not_of(L' ');
  // Needed for the empty string: wcstod would convert nothing, leave end on the terminator and
  // pass as 0 wherever the range includes 0.
  if (b == std::wstring::npos) return false;
  wchar_t* end = nullptr;
  errno = 0;
  double v = std::wcstod(s.c_str() + b, &end);
  // The range test is written as a negation so that "nan", which wcstod accepts, is refused: its
  // comparisons are all false.
  if (errno != 0 || *end != 0 || !(v >= lo && v <= hi)) return false;
  *out = v;
  return true;
}

// Keeps empty parts: "a::b" gives "a", "" and "b", and an empty string gives one empty part. The
// callers skip them.
std::vector<std::wstring> Split(const std::wstring& s, wchar_t sep) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::wstring::npos ? std::wstring::npos : at - start));
    if (at == std::wstring::npos) break;
    start = at + 1;
  }
  return parts;
}

// Walks the arguments: options with their values, one positional file.
class ArgReader {
 public:
  // Keeps a reference to the arguments and the pointer to the message, so both must outlive the
  // reader.
  ArgReader(const std::vector<std::wstring>& args, std::wstring* error)
      : m_args(args), m_error(error) {}
  bool Done() const { return m_at >= m_args.size(); }
  const std::wstring& Next() { return m_args[m_at++]; }
  // Takes the next argument whatever it looks like, so a value may itself begin with a dash.
  bool Value(const std::wstring& option, std::wstring* value) {
    if (m_at >= m_args.size()) return Fail(L"Option " + option + L" needs a value.");
    *value = m_args[m_at++];
    return true;
  }
  // Returns false every time, so that a caller can set the message and fail in one expression, as
  // in `ok = test || r.Fail(...)`.
  bool Fail(const std::wstring& message) {
    *m_error = message;
    return false;
  }

 private:
  const std::vector<std::wstring>& m_args;
  std::wstring* m_error;
  size_t m_at = 0;
};

bool Xvidencopts(const std::wstring& value, EncodeOptions* o, ArgReader& r) {
  for (const std::wstring& item : Split(value, L':')) {
    if (item.empty()) continue;
    size_t eq = item.find(L'=');
    // Without a '=' the key is the whole item and the value is empty, which ParseInt refuses:
    // "threads" alone is a bad value, not an unknown key.
    std::wstring key = item.substr(0, eq), v = eq == std::wstring::npos ? L"" : item.substr(eq + 1);
    bool ok = false;
    if (key == L"bitrate")
      ok = ParseInt(v, 16, 100000, &o->videoKbps);
    else if (key == L"max_key_interval")
      ok = ParseInt(v, 1, 10000, &o->maxKeyInterval);
    else if (key == L"threads")
      ok = ParseInt(v, 0, 64, &o->threads);
    else
      return r.Fail(L"Unknown -xvidencopts suboption: " + key);
    if (!ok) return r.Fail(L"Bad value in -xvidencopts: " + item);
  }
  return true;
}

bool Lameopts(const std::wstring& value, EncodeOptions* o, ArgReader& r) {
  for (const std::wstring& item : Split(value, L':')) {
    if (item.empty() || item == L"cbr" || item == L"vbr=0") continue;  // constant bit rate: ours
    if (item.compare(0, 3, L"br=") == 0) {
      if (!ParseInt(item.substr(3), 8, 320, &o->audioKbps))
        return r.Fail(L"Bad value in -lameopts: " + item);
      continue;
    }
    return r.Fail(L"Unsupported -lameopts suboption: " + item + L" (only constant bit rate, br=N)");
  }
  return true;
}

// Only ever sets *scale, never clears it, so in ParseEncodeArgs a scale from one -vf survives a
// later one.
bool VideoFilters(const std::wstring& value, bool* scale, ArgReader& r) {
  for (const std::wstring& f : Split(value, L',')) {
    if (f == L"scale")
      *scale = true;
    else if (!f.empty())
      return r.Fail(L"Unsupported video filter: " + f + L" (only scale)");
  }
  return true;
}

}  // namespace

unsigned CodePageNumber(const std::wstring& name) {
  std::wstring n;
  // Lowers ASCII letters only, so the result does not depend on the locale: "CP949" gives 949.
  for (wchar_t c : name) n += (c >= L'A' && c <= L'Z') ? wchar_t(c - L'A' + L'a') : c;
  if (n == L"utf-8" || n == L"utf8") return 65001;
  int v = 0;
  if (n.compare(0, 2, L"cp") == 0 && ParseInt(n.substr(2), 1, 65535, &v)) return unsigned(v);
  return 0;
}

bool ParseEncodeArgs(const std::vector<std::wstring>& args, EncodeOptions* o, std::wstring* error) {
  *o = EncodeOptions();
  ArgReader r(args, error);
  bool scale = false;
  int xy = 0;
  std::wstring v;
  while (!r.Done()) {
    std::wstring a = r.Next();
    if (a.empty() || a[0] != L'-') {
      if (!o->source.empty()) return r.Fail(L"More than one source file: " + a);
      o->source = a;
      continue;
    }
    // These take no value and must be caught before r.Value below, which would swallow the next
    // argument.
    if (a == L"-noodml" || a == L"-zoom") continue;  // always: no OpenDML index; -xy scales
    if (a == L"-o" || a == L"-font" || a == L"-sub" || a == L"-subcp") {
      // The conditional picks a field, not a copy, so the assignment stores into the chosen
      // option.
      if (!r.Value(a, &v)) return false;
      (a == L"-o"      ? o->output
       : a == L"-font" ? o->font
       : a == L"-sub"  ? o->subtitles
                       : o->subtitleCodePage) = v;
      if (a == L"-subcp" && CodePageNumber(v) == 0)
        return r.Fail(L"Unknown subtitle code page: " + v);
      continue;
    }
    // The value is read before the name is known, so an unknown option at the very end is reported
    // as lacking its value.
    if (!r.Value(a, &v)) return false;
    bool ok = true;
    if (a == L"-ofps")
      ok = ParseDouble(v, 0.001, 1000, &o->frameRate);
    else if (a == L"-ovc")
      ok = v == L"xvid" || r.Fail(L"Unsupported video codec: " + v + L" (only xvid)");
    else if (a == L"-oac")
      ok = v == L"mp3lame" || r.Fail(L"Unsupported audio codec: " + v + L" (only mp3lame)");
    else if (a == L"-xvidencopts")
      ok = Xvidencopts(v, o, r);
    else if (a == L"-lameopts")
      ok = Lameopts(v, o, r);
    else if (a == L"-ffourcc")
      ok = (v.size() == 4 && (o->fourcc = std::string(v.begin(), v.end()), true)) ||
           r.Fail(L"-ffourcc takes four characters");
    else if (a == L"-vf")
      ok = VideoFilters(v, &scale, r);
    else if (a == L"-xy")
      ok = ParseInt(v, 16, 8192, &xy);
    else if (a == L"-af")
      ok = (v == L"volnorm" || v.compare(0, 8, L"volnorm=") == 0)
               ? (o->volumeNormalise = true)
               : r.Fail(L"Unsupported audio filter: " + v + L" (only volnorm)");
    else if (a == L"-mc" || a == L"-audio-preload") {
      // The number is checked for its range and then dropped; no field holds it.
      double d;
      ok = ParseDouble(v, 0, 100, &d);
    } else if (a == L"-subfont-text-scale")
      ok = ParseDouble(v, 0, 100, &o->textScale);
    else if (a == L"-subfont-blur")
      ok = ParseInt(v, 0, 8, &o->blur);
    else if (a == L"-subfont-outline")
      ok = ParseInt(v, 0, 8, &o->outline);
    else
      return r.Fail(L"Unknown option: " + a);
    // A message from a helper is kept; the general one fills in only when there is none. The
    // caller must therefore pass error in empty.
    if (!ok) return error->empty() ? r.Fail(L"Bad value for " + a + L": " + v) : false;
  }
  if (o->source.empty()) return r.Fail(L"No source file given.");
  if (o->output.empty()) return r.Fail(L"No output file given (-o).");
  // The width counts only with the scale filter, whichever came first, and is made even: 721
  // becomes 720.
  if (scale && xy > 0) o->scaleWidth = xy & ~1;
  return true;
}

bool ParsePlayArgs(const std::vector<std::wstring>& args, PlayOptions* o, std::wstring* error) {
  *o = PlayOptions();
  ArgReader r(args, error);
  std::wstring v;
  while (!r.Done()) {
    std::wstring a = r.Next();
    if (a.empty() || a[0] != L'-') {
      if (!o->file.empty()) return r.Fail(L"More than one file: " + a);
      o->file = a;
      continue;
    }
    if (a == L"-identify") {
      o->identify = true;
      continue;
    }
    if (a == L"-nosound") {
      o->noSound = true;
      continue;
    }
    if (a == L"-really-quiet" || a == L"-quiet") {
      // The last of the two wins: -quiet after -really-quiet sets the flag back to false.
      o->reallyQuiet = a == L"-really-quiet";
      continue;
    }
    if (!r.Value(a, &v)) return false;
    bool ok = true;
    if (a == L"-vo")
      o->videoOut = v;
    else if (a == L"-font")
      o->font = v;
    else if (a == L"-subcp")
      ok = CodePageNumber(v) != 0 && (o->subtitleCodePage = v, true);
    else if (a == L"-frames")
      ok = ParseInt(v, 0, 1 << 30, &o->frames);
    else if (a == L"-osdlevel")
      ok = ParseInt(v, 0, 3, &o->osdLevel);
    else if (a == L"-vf") {
      // A local flag, so each -vf replaces the result of the one before.
      bool s = false;
      ok = VideoFilters(v, &s, r);
      o->scaleFilter = s;
    } else if (a == L"-wid") {
      wchar_t* end = nullptr;
      errno = 0;
      // Base 0 lets the prefix choose: 0x for hexadecimal, a leading 0 for octal, else decimal.
      o->parentWindow = std::wcstoull(v.c_str(), &end, 0);
      ok = errno == 0 && !v.empty() && *end == 0;
    } else
      return r.Fail(L"Unknown option: " + a);
    if (!ok) return error->empty() ? r.Fail(L"Bad value for " + a + L": " + v) : false;
  }
  if (o->file.empty()) return r.Fail(L"No file given.");
  return true;
}

PictureSize OutputSize(const EncodeOptions& o, int width, int height, double pixelAspect) {
  PictureSize size;
  if (o.scaleWidth > 0) {
    // The width in square pixels. For 720x576 at 64/45 it is 1024, so 720 wide gives 576 * 720 /
    // 1024 = 405, made even as 404. width and pixelAspect must be above zero, as they form the
    // divisor.
    double displayWidth = double(width) * pixelAspect;
    size.width = o.scaleWidth;
    size.height = std::max(2, int(double(height) * o.scaleWidth / displayWidth) & ~1);
  } else {
    size.width = std::max(2, width & ~1);
    size.height = std::max(2, height & ~1);
  }
  return size;
}

}  // namespace media
