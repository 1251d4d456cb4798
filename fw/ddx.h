// Data exchange between dialog items and member values: `save` true reads
// the items into the values, false writes the values into the items.
#pragma once

#include <windows.h>

#include "fw/text.h"

namespace fw {

inline void ExchangeText(HWND dlg, int id, tstring& value, bool save) {
  if (save) {
    HWND item = ::GetDlgItem(dlg, id);
    int n = item ? ::GetWindowTextLength(item) : 0;
    value.assign(static_cast<size_t>(n > 0 ? n : 0) + 1, _T('\0'));
    n = item ? ::GetWindowText(item, &value[0], n + 1) : 0;
    value.resize(static_cast<size_t>(n > 0 ? n : 0));
  } else {
    ::SetDlgItemText(dlg, id, value.c_str());
  }
}

inline void ExchangeCheck(HWND dlg, int id, bool& value, bool save) {
  if (save)
    value = ::IsDlgButtonChecked(dlg, id) == BST_CHECKED;
  else
    ::CheckDlgButton(dlg, id, value ? BST_CHECKED : BST_UNCHECKED);
}

inline void ExchangeInt(HWND dlg, int id, int& value, bool save) {
  if (save) {
    BOOL ok = FALSE;
    int v = static_cast<int>(::GetDlgItemInt(dlg, id, &ok, TRUE));
    if (ok) value = v;
  } else {
    ::SetDlgItemInt(dlg, id, static_cast<UINT>(value), TRUE);
  }
}

// Index of the checked button among consecutive radio buttons first..last, -1 if none.
inline void ExchangeRadio(HWND dlg, int first, int last, int& index, bool save) {
  if (save) {
    index = -1;
    for (int id = first; id <= last; ++id)
      if (::IsDlgButtonChecked(dlg, id) == BST_CHECKED) index = id - first;
  } else {
    ::CheckRadioButton(dlg, first, last, index >= 0 ? first + index : 0);
  }
}

}  // namespace fw
