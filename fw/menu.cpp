#include "fw/menu.h"

#include "fw/resources.h"

namespace fw {

bool TrackPopupFromResource(UINT menuId, int subIndex, HWND owner, POINT screen, UINT flags) {
  UniqueMenu menu(LoadMenuRes(menuId));
  if (!menu) return false;
  HMENU popup = ::GetSubMenu(menu.get(), subIndex);
  if (!popup) return false;
  // The owner must be the foreground window for the menu to close when the
  // user clicks elsewhere.
  ::SetForegroundWindow(owner);
  BOOL shown = ::TrackPopupMenu(popup, flags, screen.x, screen.y, 0, owner, nullptr);
  ::PostMessage(owner, WM_NULL, 0, 0);
  return shown != FALSE;
}

}  // namespace fw
