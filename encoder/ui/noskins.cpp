// The plain look, for builds without the controls library: standard buttons
// with icons, the language menu without its title.
#include <windows.h>

#include "encoder/app/zephraencoderapp.h"
#include "encoder/res/resource.h"
#include "encoder/ui/skins.h"
#include "fw/menu.h"
#include "fw/resources.h"

namespace {

// Holds only a reference to the dialog, which must outlive this object.
class PlainSkins : public ControlSkins {
 public:
  explicit PlainSkins(fw::Dialog& dlg) : m_dlg(dlg) {}
  void SetIcon(int id, UINT icon) override {
    ::SendMessageW(m_dlg.GetItem(id), BM_SETIMAGE, IMAGE_ICON,
                   reinterpret_cast<LPARAM>(fw::LoadIconRes(icon, 16, 16)));
  }
  // The choice reaches `owner` as a WM_COMMAND with the item's command, since the call does not
  // ask for it as a return value. Without an application object the menu stays empty; UniqueMenu
  // destroys it on return.
  void TrackLanguageMenu(HWND owner, POINT screen) override {
    fw::UniqueMenu menu(::CreatePopupMenu());
    if (CZephraEncoderApp* app = CZephraEncoderApp::Instance())
      for (const LanguageMenuItem& item : app->LanguageMenuItems())
        ::AppendMenuW(menu.get(), MF_STRING | (item.checked ? MF_CHECKED : 0), item.command, item.text.c_str());
    ::TrackPopupMenu(menu.get(), TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, 0, owner, nullptr);
  }
  void ShowAbout(HWND, const std::wstring&) override {}  // the about box needs the controls
  // False leaves the message to the owner's own handling.
  bool OnOwnerMessage(UINT, WPARAM, LPARAM, LRESULT&) override { return false; }

 private:
  fw::Dialog& m_dlg;
};

}  // namespace

// Created with new: the caller takes over the object.
ControlSkins* ControlSkins::ForMainWindow(fw::Dialog& dlg) { return new PlainSkins(dlg); }
// The list of control ids is ignored, as standard buttons need no preparation here.
ControlSkins* ControlSkins::ForPage(fw::Dialog& page, std::initializer_list<int>) { return new PlainSkins(page); }
HRGN CreateBitmapRegion(HBITMAP) { return nullptr; }
