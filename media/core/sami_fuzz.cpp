// libFuzzer target: SAMI files, two bytes taken as one wide character.
#include <cstddef>
#include <cstdint>

#include "media/core/sami.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring text;
  for (size_t i = 0; i + 1 < size; i += 2) text += wchar_t(data[i] | (data[i + 1] << 8));
  auto cues = media::ParseSami(text);
  for (const auto& c : cues) {
    if (c.text.empty() || c.endMs <= c.startMs) __builtin_trap();
    media::CueAt(cues, c.startMs);
  }
  return 0;
}
