// Menus: an owner for menus we load, and pop-up menus from resources.
#pragma once

#include <windows.h>

#include <utility>

namespace fw {

// Owner of a menu loaded or created by us, destroyed with DestroyMenu.
class UniqueMenu {
 public:
  UniqueMenu() = default;
  explicit UniqueMenu(HMENU h) : m_h(h) {}
  ~UniqueMenu() { reset(); }
  UniqueMenu(UniqueMenu&& o) noexcept : m_h(std::exchange(o.m_h, nullptr)) {}
  UniqueMenu& operator=(UniqueMenu&& o) noexcept {
    if (this != &o) reset(std::exchange(o.m_h, nullptr));
    return *this;
  }
  UniqueMenu(const UniqueMenu&) = delete;
  UniqueMenu& operator=(const UniqueMenu&) = delete;
  HMENU get() const { return m_h; }
  explicit operator bool() const { return m_h != nullptr; }
  HMENU release() { return std::exchange(m_h, nullptr); }
  void reset(HMENU h = nullptr) {
    HMENU old = std::exchange(m_h, h);
    if (old) ::DestroyMenu(old);
  }

 private:
  HMENU m_h = nullptr;
};

// Shows pop-up `subIndex` of menu resource `menuId` (from the resource
// module) at `screen`, owned by `owner`; the chosen command is sent to the
// owner as WM_COMMAND. Returns false when the menu could not be shown.
bool TrackPopupFromResource(UINT menuId, int subIndex, HWND owner, POINT screen,
                            UINT flags = TPM_LEFTALIGN | TPM_RIGHTBUTTON);

}  // namespace fw
