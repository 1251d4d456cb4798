/*
 * Runs template dialogs, modal or modeless, through one static procedure that turns window
 * messages into virtual calls on the Dialog object. DoModal and Create pass the object as the
 * creation parameter; WM_INITDIALOG stores it in DWLP_USER, and later messages fetch it from
 * there. OnMessage offers control messages to the bound control first, and commands and
 * notifications then go to the dialog's own handlers. WM_NCDESTROY drops the bindings and the
 * window handle.
 */
#include "fw/dialog.h"

#include <vector>

#include "fw/resources.h"
#include "fw/trace.h"

namespace fw {

Dialog::Dialog(UINT templateId, HWND parent) : m_parent(parent), m_templateId(templateId) {}

Dialog::~Dialog() {
  // Derived parts, including controls held as their members, are already destroyed here. Clearing
  // DWLP_USER first makes DialogProc ignore the messages DestroyWindow sends, so no handler,
  // Detach or OnDestroyed runs on this path.
  if (m_hWnd && !m_modal) {
    HWND wnd = m_hWnd;
    ::SetWindowLongPtr(wnd, DWLP_USER, 0);
    m_hWnd = nullptr;
    ::DestroyWindow(wnd);
  }
}

INT_PTR Dialog::DoModal() {
  m_modal = true;
  return ::DialogBoxParam(ResourceModule(), MAKEINTRESOURCE(m_templateId), m_parent, DialogProc,
                          reinterpret_cast<LPARAM>(this));
}

bool Dialog::Create(HWND parent) {
  // A null parent keeps the one given earlier, for instance to the constructor.
  if (parent) m_parent = parent;
  m_modal = false;
  HWND wnd = ::CreateDialogParam(ResourceModule(), MAKEINTRESOURCE(m_templateId), m_parent,
                                 DialogProc, reinterpret_cast<LPARAM>(this));
  return wnd != nullptr;
}

bool Dialog::CreateFromTemplate(UINT templateId, HWND parent) {
  m_templateId = templateId;
  return Create(parent);
}

void Dialog::EndDialog(INT_PTR result) {
  if (!m_hWnd) return;
  if (m_modal)
    ::EndDialog(m_hWnd, result);
  else
    ::DestroyWindow(m_hWnd);
}

tstring Dialog::GetItemText(int id) const {
  HWND item = GetItem(id);
  int n = item ? ::GetWindowTextLength(item) : 0;
  if (n <= 0) return tstring();
  std::vector<TCHAR> buf(static_cast<size_t>(n) + 1);
  // The first length may exceed the real one, so the string takes the count returned here; 0 gives
  // an empty string.
  n = ::GetWindowText(item, buf.data(), n + 1);
  return tstring(buf.data(), static_cast<size_t>(n > 0 ? n : 0));
}

tstring Dialog::GetWindowText() const {
  int n = ::GetWindowTextLength(m_hWnd);
  if (n <= 0) return tstring();
  std::vector<TCHAR> buf(static_cast<size_t>(n) + 1);
  n = ::GetWindowText(m_hWnd, buf.data(), n + 1);
  return tstring(buf.data(), static_cast<size_t>(n > 0 ? n : 0));
}

void Dialog::AttachItem(int id, Control& control) {
  HWND item = GetItem(id);
  if (!item) {
    Trace("fw: dialog %u has no item %d\n", m_templateId, id);
    return;
  }
  control.Attach(item);
  // The map does not own the control, which must stay alive while messages can still be reflected
  // to it.
  m_controls[item] = &control;
}

bool Dialog::Reflect(HWND child, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  auto it = m_controls.find(child);
  return it != m_controls.end() && it->second->OnReflect(msg, wp, lp, result);
}

bool Dialog::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_INITDIALOG:
      result = OnInitDialog();
      return true;
    case WM_COMMAND: {
      HWND ctl = reinterpret_cast<HWND>(lp);
      if (ctl && Reflect(ctl, msg, wp, lp, result)) return true;
      UINT id = LOWORD(wp), code = HIWORD(wp);
      if (OnCommand(id, code, ctl)) {
        // A control that declined the message may still have written to result.
        result = 0;
        return true;
      }
      // BN_CLICKED is 0, the code menu commands carry too. An accelerator sends 1, so it does not
      // reach OnOK or OnCancel here.
      if (code == BN_CLICKED || code == 0) {
        if (id == IDOK) {
          OnOK();
          return true;
        }
        if (id == IDCANCEL) {
          OnCancel();
          return true;
        }
      }
      // A child dialog passes the menu commands it does not handle on to
      // its parent (a page's pop-up menu reaches the main window).
      if (!ctl && code == 0 && (::GetWindowLongPtr(m_hWnd, GWL_STYLE) & WS_CHILD)) {
        if (HWND parent = ::GetParent(m_hWnd)) {
          ::SendMessage(parent, WM_COMMAND, wp, lp);
          result = 0;
          return true;
        }
      }
      return false;
    }
    case WM_TIMER:
      OnTimer(static_cast<UINT_PTR>(wp));
      result = 0;
      return true;
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lp);
      if (hdr && Reflect(hdr->hwndFrom, msg, wp, lp, result)) return true;
      return hdr && OnNotify(hdr, result);
    }
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      return dis && dis->CtlType != ODT_MENU && Reflect(dis->hwndItem, msg, wp, lp, result);
    }
    case WM_MEASUREITEM: {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
      // This message names its control only by id, so the window is looked up before the map can
      // be searched.
      return mis && mis->CtlType != ODT_MENU &&
             Reflect(GetItem(static_cast<int>(mis->CtlID)), msg, wp, lp, result);
    }
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      return Reflect(reinterpret_cast<HWND>(lp), msg, wp, lp, result);
    default:
      return false;
  }
}

namespace {
// Messages whose result a dialog procedure returns directly instead of
// through DWLP_MSGRESULT.
bool ReturnsDirectly(UINT msg) {
  switch (msg) {
    case WM_INITDIALOG:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
      return true;
    default:
      return false;
  }
}
}  // namespace

INT_PTR CALLBACK Dialog::DialogProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  Dialog* self;
  if (msg == WM_INITDIALOG) {
    self = reinterpret_cast<Dialog*>(lp);
    ::SetWindowLongPtr(wnd, DWLP_USER, lp);
    self->m_hWnd = wnd;
  } else {
    self = reinterpret_cast<Dialog*>(::GetWindowLongPtr(wnd, DWLP_USER));
  }
  // Messages sent before WM_INITDIALOG, such as WM_SETFONT, find no stored object and get default
  // handling.
  if (!self) return FALSE;

  LRESULT result = 0;
  bool handled = false;
  try {
    handled = self->OnMessage(msg, wp, lp, result);
  } catch (...) {
    // Exceptions never cross the window procedure.
    Trace("fw: exception in the handler of message 0x%x of dialog %u\n", msg, self->m_templateId);
    // The message then gets default handling, and WM_NCDESTROY still reaches its cleanup below.
    handled = false;
  }

  // OnMessage has already seen this last message. The bindings and handle are cleared before
  // OnDestroyed, and nothing here touches self after that call.
  if (msg == WM_NCDESTROY) {
    ::SetWindowLongPtr(wnd, DWLP_USER, 0);
    for (auto& entry : self->m_controls) entry.second->Detach();
    self->m_controls.clear();
    self->m_hWnd = nullptr;
    self->OnDestroyed();
    return FALSE;
  }
  if (!handled) return FALSE;
  // If OnInitDialog returns FALSE, for example, that FALSE is returned here and tells Windows not
  // to set the default focus.
  if (ReturnsDirectly(msg)) return static_cast<INT_PTR>(result);
  ::SetWindowLongPtr(wnd, DWLP_MSGRESULT, result);
  return TRUE;
}

}  // namespace fw
