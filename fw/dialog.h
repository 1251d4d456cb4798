// Dialogs built from numbered templates. One dispatch path: the static dialog
// procedure finds the object (stored at WM_INITDIALOG) and calls OnMessage,
// which reflects control notifications to bound controls and unpacks
// WM_COMMAND and WM_NOTIFY into OnCommand and OnNotify. Modal and modeless
// dialogs differ only in how they are started and how they end.
#pragma once

#include <windows.h>

#include <map>

#include "fw/control.h"
#include "fw/text.h"

namespace fw {

class Dialog {
 public:
  explicit Dialog(UINT templateId, HWND parent = nullptr);
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  INT_PTR DoModal();                   // runs the dialog modally; its end code
  bool Create(HWND parent = nullptr);  // creates the dialog modeless
  // Creates the dialog modeless from another template than the one it was
  // constructed with (pages of one base class with templates of their own).
  bool CreateFromTemplate(UINT templateId, HWND parent);
  void EndDialog(INT_PTR result);  // modal: ends the loop; modeless: destroys

  HWND GetSafeHwnd() const { return m_hWnd; }
  UINT TemplateId() const { return m_templateId; }
  HWND GetItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
  tstring GetItemText(int id) const;
  void SetItemText(int id, const tstring& text) { ::SetDlgItemText(m_hWnd, id, text.c_str()); }
  tstring GetWindowText() const;
  void SetWindowText(const tstring& text) { ::SetWindowText(m_hWnd, text.c_str()); }

  // Binds a control object to the template item `id`; its notifications are
  // reflected to it from then on.
  void AttachItem(int id, Control& control);

  // Window timers of the dialog; WM_TIMER arrives in OnTimer.
  bool SetTimer(UINT_PTR id, UINT ms) { return ::SetTimer(m_hWnd, id, ms, nullptr) != 0; }
  void KillTimer(UINT_PTR id) { ::KillTimer(m_hWnd, id); }

 protected:
  // Every message of the dialog passes through here; the default unpacks and
  // dispatches. Return true when handled, with the message's result in `result`.
  virtual bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);

  virtual BOOL OnInitDialog() { return TRUE; }
  // A command from a control or menu. Return true when handled.
  virtual bool OnCommand(UINT /*id*/, UINT /*code*/, HWND /*ctl*/) { return false; }
  virtual bool OnNotify(NMHDR* /*hdr*/, LRESULT& /*result*/) { return false; }
  virtual void OnTimer(UINT_PTR /*id*/) {}
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  // Called once after the window is gone (modal or modeless).
  virtual void OnDestroyed() {}

  HWND m_hWnd = nullptr;
  HWND m_parent = nullptr;

 private:
  static INT_PTR CALLBACK DialogProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
  bool Reflect(HWND child, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);

  UINT m_templateId;
  bool m_modal = false;
  std::map<HWND, Control*> m_controls;
};

}  // namespace fw
