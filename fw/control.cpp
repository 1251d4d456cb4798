/*
 * Reads a control's text into a buffer sized beforehand, keeping only the count actually copied.
 */
#include "fw/control.h"

#include <vector>

namespace fw {

tstring Control::GetText() const {
  int n = ::GetWindowTextLength(m_hWnd);
  if (n <= 0) return tstring();
  std::vector<TCHAR> buf(static_cast<size_t>(n) + 1);
  n = ::GetWindowText(m_hWnd, buf.data(), n + 1);
  return tstring(buf.data(), static_cast<size_t>(n > 0 ? n : 0));
}

}  // namespace fw
