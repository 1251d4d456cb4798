#include "fw/dropfiles.h"

#include <shellapi.h>

namespace fw {

namespace {
// The system's message that carries a drop's data between processes before
// WM_DROPFILES; not in the SDK's headers.
constexpr UINT kCopyGlobalData = 0x0049;
constexpr UINT kDropMessages[] = {WM_DROPFILES, WM_COPYDATA, kCopyGlobalData};
}  // namespace

bool AcceptDroppedFiles(HWND window) {
  ::DragAcceptFiles(window, TRUE);
  bool allowed = true;
  for (UINT msg : kDropMessages)
    allowed = ::ChangeWindowMessageFilterEx(window, msg, MSGFLT_ALLOW, nullptr) && allowed;
  return allowed;
}

}  // namespace fw
