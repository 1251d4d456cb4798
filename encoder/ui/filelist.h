// The main window's file list: the videos to convert, one row each with a
// check box (the checked rows are converted) and the full path as its text.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class FileList {
 public:
  // Sets the window's list view up: one column titled `column`, 320 pixels
  // wide, check boxes, whole rows selected.
  void Attach(HWND list, const std::wstring& column);
  HWND Handle() const { return m_hList; }

  void Add(const std::wstring& path);  // appended, selected and checked
  // The videos among the files dropped from Explorer; the drop is finished.
  void AddDropped(HDROP drop);

  int Count() const;
  std::wstring PathAt(int index) const;
  bool IsChecked(int index) const;
  void SetChecked(int index, bool checked);
  int Selected() const;  // the first selected row; -1 when none is
  void DeleteSelected();
  void Clear();
  void Enable(bool enable);

 private:
  HWND m_hList = nullptr;
};

// The file open dialog for videos, several at once, owned by `owner`: the
// full paths chosen, none when it is cancelled.
std::vector<std::wstring> ChooseVideoFiles(HWND owner);
