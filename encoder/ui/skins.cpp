/*
 * Binds the dialogs' controls to the skinned control classes and keeps those objects alive. The
 * two factories each create a Skins object, attach the controls of one dialog to it and hand it to
 * the caller, who owns it. Later calls for icons, the language menu and the about box go through
 * the ControlSkins interface, so the dialogs need not know the control classes.
 */
#include "encoder/ui/skins.h"

#include <map>
#include <memory>

#include "encoder/app/aboutdlg.h"
#include "encoder/app/zephraencoderapp.h"
#include "encoder/controls/mybitmapbutton.h"
#include "encoder/controls/mystatic.h"
#include "encoder/controls/regioncreator.h"
#include "encoder/controls/titlemenu.h"
#include "encoder/controls/xbuttonxp.h"
#include "encoder/res/resource.h"
#include "fw/handles.h"
#include "fw/resources.h"

namespace {

class Skins : public ControlSkins {
 public:
  // An id without a bound button is ignored, so the factory has to run first.
  void SetIcon(int id, UINT icon) override {
    auto it = m_buttons.find(id);
    if (it != m_buttons.end()) it->second->SetIcon(icon, m_iconSize, m_iconSize);
  }

  void TrackLanguageMenu(HWND owner, POINT screen) override {
    // The menu is a member because the owner's messages for drawing its title arrive while it is
    // open and reach it through OnOwnerMessage. Opening it again replaces the previous menu.
    m_menu = std::make_unique<CTitleMenu>();
    if (!m_menu->CreatePopupMenu()) return;
    m_menu->AddMenuTitle(fw::LoadStr(IDS_LANGUAGE_SELECT));
    if (CZephraEncoderApp* app = CZephraEncoderApp::Instance())
      for (const LanguageMenuItem& item : app->LanguageMenuItems())
        ::AppendMenuW(m_menu->GetSafeHmenu(), MF_STRING | (item.checked ? MF_CHECKED : 0),
                      item.command, item.text.c_str());
    ::TrackPopupMenu(m_menu->GetSafeHmenu(), TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, 0,
                     owner, nullptr);
  }

  void ShowAbout(HWND owner, const std::wstring& buildText) override {
    CZephraEncoderApp* app = CZephraEncoderApp::Instance();
    if (app) {
      CAboutDlg(owner, buildText, app->LanguageAbbrev()).DoModal();
    } else {
      CAboutDlg(owner).DoModal();
    }
  }

  bool OnOwnerMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override {
    // False until the language menu has first been opened, which leaves the message to the owner.
    return m_menu && m_menu->HandleOwnerMessage(msg, wp, lp, result);
  }

  // A second call with the same id destroys the earlier button object and attaches a new one.
  CXButtonXP& Button(fw::Dialog& dlg, int id) {
    auto& b = m_buttons[id];
    b = std::make_unique<CXButtonXP>();
    dlg.AttachItem(id, *b);
    return *b;
  }

  std::map<int, std::unique_ptr<CXButtonXP>> m_buttons;
  int m_iconSize = 0;  // 0: the icon's own size
  CMyBitmapButton m_close, m_minimise, m_logo, m_about, m_language;
  CMyStatic m_title, m_busy;
  std::unique_ptr<CTitleMenu> m_menu;
};

// The hover bitmap serves for the third state too. Sizing follows loading, since the bitmaps are
// the content to be measured.
void Bitmaps(fw::Dialog& dlg, int id, CMyBitmapButton& button, UINT normal, UINT hover) {
  dlg.AttachItem(id, button);
  button.LoadBitmaps(normal, hover, hover);
  button.SizeToContent();
}

}  // namespace

ControlSkins* ControlSkins::ForMainWindow(fw::Dialog& dlg) {
  auto* s = new Skins;
  Bitmaps(dlg, IDC_CLOSE, s->m_close, IDB_CLOSE, IDB_CLOSE_HOVER);
  Bitmaps(dlg, IDC_MINIMIZE, s->m_minimise, IDB_MINIMIZE, IDB_MINIMIZE_HOVER);
  Bitmaps(dlg, IDC_LOGO, s->m_logo, IDB_LOGO, IDB_LOGO_HOVER);
  Bitmaps(dlg, IDC_ABOUT, s->m_about, IDB_ABOUT, IDB_ABOUT_HOVER);
  Bitmaps(dlg, IDC_LANGUAGE, s->m_language, IDB_LANGUAGE, IDB_LANGUAGE_HOVER);
  dlg.AttachItem(IDC_TITLE, s->m_title);
  s->m_title.SetTextColor(RGB(255, 255, 255));
  // The label's background is the strip's colour at the label's middle row.
  if (fw::UniqueBitmap strip{fw::LoadBitmapRes(IDB_TITLE)}) {
    fw::WindowDC screen(nullptr);
    fw::MemoryDC mem(screen.get());
    fw::SelectGuard select(mem.get(), strip.get());
    BITMAP bm{};
    ::GetObjectW(strip.get(), sizeof bm, &bm);
    // GetPixel reads through the dc, so the strip must be selected into it first. A strip of
    // 200x30 is sampled at (50, 15). If it cannot be loaded, no background colour is set here.
    s->m_title.SetBkColor(::GetPixel(mem.get(), bm.bmWidth / 4, bm.bmHeight / 2));
  }
  dlg.AttachItem(IDC_BUSY, s->m_busy);
  s->m_busy.SetTextColor(RGB(255, 0, 0));
  s->m_busy.SetBkColor(RGB(0, 50, 0));
  for (int id : {IDC_CONVERT, IDC_PREV, IDC_SEEK_FORWARD, IDC_SEEK_BACKWARD}) s->Button(dlg, id);
  return s;
}

ControlSkins* ControlSkins::ForPage(fw::Dialog& page, std::initializer_list<int> ids) {
  auto* s = new Skins;
  // The pages' buttons are two to a row: a small icon leaves their text
  // the room it needs ("Stop Preview" in the heavy font is about 90 pixels).
  s->m_iconSize = 16;
  // The icon size is set before the caller can reach SetIcon, which uses it for both width and
  // height.
  for (int id : ids) s->Button(page, id);
  return s;
}

// The region does not belong to the local creator: the caller must delete it or pass it on, as
// StartDialog does with SetWindowRgn.
HRGN CreateBitmapRegion(HBITMAP bitmap) {
  CRegionCreator creator;
  return creator.CreateRegion(bitmap);
}
