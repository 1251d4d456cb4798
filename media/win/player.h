// The preview: plays a file inside another program's window (-wid) through
// a video output, with its sound, printing MPlayer's "VO:" line and status
// lines, seeking on the arrow keys and quitting on q, as the Encoder expects.
#pragma once

#include "media/core/options.h"

namespace media {

// The program's exit code: 0 after the end of the file, a q or a closed
// parent window; 1 when the file or the video output cannot be opened.
int Play(const PlayOptions& options);

}  // namespace media
