// A modal folder picker on the shell's folder dialog: the caller's caption as
// window title, an initial selection, a slightly larger layout, and OK only
// for items that are existing file-system folders.
#pragma once

#include <windows.h>
#include <shlobj.h>

// initialFolder: a path, or a shell special-folder id (CSIDL_*) given as
// MAKEINTRESOURCEA(id), or nullptr. rootFolder: a special-folder id for the
// dialog's root, or -1. caption: the window title (nullptr or "": the
// system's). buffer/bufferSize: receives the chosen path; bufferSize must be
// at least MAX_PATH, else nothing is shown. Returns 1 when a file-system
// folder was chosen and copied into the buffer, 0 otherwise (buffer empty).
BOOL XBrowseForFolder(HWND owner, LPCSTR initialFolder, int rootFolder, LPCSTR caption,
                      LPSTR buffer, DWORD bufferSize, BOOL editBox = FALSE);

// Whether the picker lets OK choose this item: it has a file-system path that
// exists and it is no shortcut.
bool BrowseItemIsUsableFolder(LPCITEMIDLIST absolutePidl);
