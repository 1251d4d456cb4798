/*
 * Sets up fonts, colours, painting and button clicks for the two page dialogs. On initialisation a
 * page creates its fonts, hands them to its controls, binds its push buttons through ControlSkins
 * and gives them icons. Clicks go on to the PageOwner, whose page frame also decides how much of
 * the page's background is erased. The radio group and the check box are not followed click by
 * click: UpdateData has to be called to bring their state into the public members.
 */
#include "encoder/ui/pages.h"

#include <commctrl.h>

#include "fw/handles.h"
#include "fw/resources.h"

#include "encoder/res/resource.h"

namespace {

// Stores the language it is given through `found`, then returns FALSE to end the enumeration, so
// ResourceCharset gets one language even if the dialog exists in several.
BOOL CALLBACK FirstLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR found) {
  *reinterpret_cast<LANGID*>(found) = language;
  return FALSE;
}

// The character set of the language the windows are shown in (that of the
// resource module's pages): Arial and Verdana hold no Hangul, and asking
// for the language's character set lets the system take a font that does.
BYTE ResourceCharset() {
  // Stays 0 (LANG_NEUTRAL) when the enumeration finds nothing, which the test below turns into
  // DEFAULT_CHARSET.
  LANGID language = 0;
  ::EnumResourceLanguagesW(fw::ResourceModule(), MAKEINTRESOURCEW(5) /* RT_DIALOG */,
                           MAKEINTRESOURCEW(IDD_STEP1), FirstLanguage,
                           reinterpret_cast<LONG_PTR>(&language));
  if (PRIMARYLANGID(language) == LANG_NEUTRAL) return DEFAULT_CHARSET;
  // The code page comes back as decimal text: Korean gives "949", which _wtoi makes 949 and
  // TranslateCharsetInfo maps to HANGUL_CHARSET.
  wchar_t codePage[8] = {};
  if (!::GetLocaleInfoW(MAKELCID(language, SORT_DEFAULT), LOCALE_IDEFAULTANSICODEPAGE, codePage, 8))
    return DEFAULT_CHARSET;
  CHARSETINFO info{};
  // With TCI_SRCCODEPAGE the first argument is the code page number itself and not an address,
  // hence the casts.
  if (!::TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<UINT_PTR>(_wtoi(codePage))),
                              &info, TCI_SRCCODEPAGE))
    return DEFAULT_CHARSET;
  return static_cast<BYTE>(info.ciCharset);
}

}  // namespace

// The caller owns the returned font. A positive height is the cell height in logical units, not a
// point size.
HFONT PageTexts::MakeFont(const wchar_t* face, int height) {
  BYTE charset = ResourceCharset();
  // A language other than the Western ones: the dialog face, which the
  // system maps to a font of that language.
  if (charset != DEFAULT_CHARSET && charset != ANSI_CHARSET) face = L"MS Shell Dlg";
  return ::CreateFontW(height, 0, 0, 0, 900, FALSE, FALSE, FALSE, charset, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
}

namespace {

// WM_SETFONT does not pass ownership: the control goes on using the handle, so the font must
// outlive that use. This is why the pages keep their fonts in members.
void SetFont(HWND page, int id, const fw::UniqueFont& font) {
  ::SendMessageW(::GetDlgItem(page, id), WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
}

// Page texts: transparent, in the given colour, over the page's background.
LRESULT ColourText(WPARAM dc, COLORREF colour) {
  ::SetBkMode(reinterpret_cast<HDC>(dc), TRANSPARENT);
  ::SetTextColor(reinterpret_cast<HDC>(dc), colour);
  // Windows fills the control's background with the returned brush. It is a system brush, which
  // nobody has to delete.
  return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
}

// A page lies exactly over the main window's page frame (a group box). Its
// background leaves the frame's edge and caption alone: they stay as the
// frame paints them, whichever of the two windows is painted last.
void ErasePageInsideFrame(HWND page, HWND frame, HDC dc) {
  RECT inside;
  ::GetClientRect(page, &inside);
  // Used when there is no frame, the frame has no font of its own, or the metrics cannot be read.
  int caption = 16;
  if (HFONT font =
          frame ? reinterpret_cast<HFONT>(::SendMessageW(frame, WM_GETFONT, 0, 0)) : nullptr) {
    // The caption is measured in the frame's own font, as that is what the frame draws it with.
    fw::SelectGuard select(dc, font);
    TEXTMETRICW tm{};
    if (::GetTextMetricsW(dc, &tm)) caption = tm.tmHeight + 1;
  }
  ::InflateRect(&inside, -3, -3);
  // The caption replaces the 3 pixel inset at the top only: a font 15 high puts the top at 16,
  // while the other sides stay 3 pixels in.
  inside.top = caption;
  ::FillRect(dc, &inside, ::GetSysColorBrush(COLOR_BTNFACE));
}

}  // namespace

// ---- STEP1 ----

STEP1::STEP1(PageOwner& owner) : fw::Dialog(IDD_STEP1), m_owner(owner) {}

BOOL STEP1::OnInitDialog() {
  m_help.reset(PageTexts::MakeFont(L"Verdana", 15));
  m_warning.reset(PageTexts::MakeFont(L"Verdana", 14));
  m_verdana14.reset(PageTexts::MakeFont(L"Verdana", 14));
  m_arial15.reset(PageTexts::MakeFont(L"Arial", 15));
  m_arial16.reset(PageTexts::MakeFont(L"Arial", 16));
  for (int id : {IDC_HELP1, IDC_HELP2, IDC_HELP3, IDC_HELP4}) SetFont(m_hWnd, id, m_help);
  for (int id : {IDC_WARNING1, IDC_WARNING2}) SetFont(m_hWnd, id, m_warning);
  SetFont(m_hWnd, IDC_QUALITY_HIGH, m_verdana14);
  SetFont(m_hWnd, IDC_QUALITY_NORMAL, m_arial15);
  SetFont(m_hWnd, IDC_QUALITY_LOW, m_arial15);
  for (int id : {IDC_QUALITY, IDC_PREVIEW, IDC_OPEN_FOLDER, IDC_ADD_FILES, IDC_CLEAR_LIST})
    SetFont(m_hWnd, id, m_arial16);
  // The skins come before the icons, because SetIcon ignores an id that has no bound button.
  m_skins.reset(
      ControlSkins::ForPage(*this, {IDC_PREVIEW, IDC_OPEN_FOLDER, IDC_ADD_FILES, IDC_CLEAR_LIST}));
  m_skins->SetIcon(IDC_PREVIEW, IDI_PREVIEW);
  m_skins->SetIcon(IDC_OPEN_FOLDER, IDI_OPEN_FOLDER);
  m_skins->SetIcon(IDC_ADD_FILES, IDI_ADD_FILES);
  m_skins->SetIcon(IDC_CLEAR_LIST, IDI_CLEAR_LIST);
  // Matches the button checked on the next line, so the member is right even before UpdateData
  // first runs.
  m_nQuality = 1;
  ::CheckRadioButton(m_hWnd, IDC_QUALITY_HIGH, IDC_QUALITY_LOW, IDC_QUALITY_NORMAL);
  return TRUE;
}

void STEP1::UpdateData() {
  if (!m_hWnd) return;
  int quality = -1;
  // The index is the offset from IDC_QUALITY_HIGH, so the three ids must stay consecutive; with
  // IDC_QUALITY_NORMAL checked, i is 1.
  for (int i = 0; i < 3; ++i)
    if (::IsDlgButtonChecked(m_hWnd, IDC_QUALITY_HIGH + i) == BST_CHECKED) quality = i;
  m_nQuality = quality >= 0 && quality <= 2 ? quality : 1;
}

void STEP1::SetPreviewText(const fw::tstring& text) { SetItemText(IDC_PREVIEW, text); }

// Returns true only for clicks on the four push buttons. Radio button clicks give false and are
// read later by UpdateData.
bool STEP1::OnCommand(UINT id, UINT code, HWND) {
  if (code != BN_CLICKED) return false;
  switch (id) {
    case IDC_ADD_FILES:
      m_owner.AddFilesDialog();
      return true;
    case IDC_CLEAR_LIST:
      m_owner.ClearFileList();
      return true;
    case IDC_PREVIEW:
      m_owner.TogglePreview();
      return true;
    case IDC_OPEN_FOLDER:
      m_owner.OpenOutputFolder();
      return true;
    default:
      return false;
  }
}

bool STEP1::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_ERASEBKGND) {
    ErasePageInsideFrame(m_hWnd, m_owner.PageFrame(), reinterpret_cast<HDC>(wp));
    // Reports the background as erased, so that default erasing does not paint over the frame's
    // edge and caption.
    result = TRUE;
    return true;
  }
  if (msg == WM_CTLCOLORSTATIC || msg == WM_CTLCOLORBTN) {
    // The base class is asked first; the page's colours apply only where it gives no answer.
    if (fw::Dialog::OnMessage(msg, wp, lp, result)) return true;
    int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(lp));
    result =
        ColourText(wp, id == IDC_WARNING1 || id == IDC_WARNING2 ? RGB(155, 0, 0) : RGB(0, 0, 155));
    return true;
  }
  return fw::Dialog::OnMessage(msg, wp, lp, result);
}

// ---- STEP3 ----

STEP3::STEP3(PageOwner& owner) : fw::Dialog(IDD_STEP3), m_owner(owner) {}

BOOL STEP3::OnInitDialog() {
  m_arial16.reset(PageTexts::MakeFont(L"Arial", 16));
  SetFont(m_hWnd, IDC_OPEN_FOLDER, m_arial16);
  m_skins.reset(ControlSkins::ForPage(*this, {IDC_OPEN_FOLDER}));
  m_skins->SetIcon(IDC_OPEN_FOLDER, IDI_OPEN_FOLDER);
  ::ShowWindow(GetItem(IDC_PAUSE), SW_HIDE);
  return TRUE;
}

// Before the page has a window the member keeps its last value.
void STEP3::UpdateData() {
  if (m_hWnd) m_bShutdown = ::IsDlgButtonChecked(m_hWnd, IDC_SHUTDOWN) == BST_CHECKED;
}

bool STEP3::OnCommand(UINT id, UINT code, HWND) {
  if (code == BN_CLICKED && id == static_cast<UINT>(IDC_OPEN_FOLDER)) {
    m_owner.OpenOutputFolder();
    return true;
  }
  return false;
}

bool STEP3::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_ERASEBKGND) {
    ErasePageInsideFrame(m_hWnd, m_owner.PageFrame(), reinterpret_cast<HDC>(wp));
    result = TRUE;
    return true;
  }
  // Read-only and disabled edit controls send WM_CTLCOLORSTATIC, so they get the button face brush
  // instead of the window one.
  if (msg == WM_CTLCOLORSTATIC || msg == WM_CTLCOLORBTN || msg == WM_CTLCOLOREDIT) {
    if (fw::Dialog::OnMessage(msg, wp, lp, result)) return true;
    result = ColourText(wp, RGB(0, 0, 155));
    // Only the brush changes: the text colour and transparent mode set by ColourText stay in the
    // dc.
    if (msg == WM_CTLCOLOREDIT)
      result = reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
    return true;
  }
  return fw::Dialog::OnMessage(msg, wp, lp, result);
}
