/*
 * Composes the window title and the longer build text from the version resource, or from a
 * built-in title when the resource could not be read. The build date and time are appended in both
 * cases.
 */
#include "encoder/app/versiontitle.h"

#include <cwchar>

#include "encoder/app/buildtime.h"
#include "encoder/app/fileversioninfo.h"

namespace {
const wchar_t kBuiltInTitle[] = L"Zephra Encoder 1.0.0.1 ";
}

std::wstring BuildTimeText() {
  wchar_t text[64];
  // %hs takes narrow strings in a wide format, which the compiler's date and time are.
  swprintf(text, 64, L"(Build: %hs %hs )", BuildDate(), BuildTime());
  return text;
}

VersionTitle ComposeVersionTitle(const CFileVersionInfo& info, bool created) {
  VersionTitle t;
  t.title = kBuiltInTitle;  // ends with a blank
  t.build = t.title + BuildTimeText();
  // Replaces both texts, so that title and build text show the same version.
  if (created) {
    wchar_t title[512];
    swprintf(title, 512, L"%ls %d.%d.%d.%d", info.GetProductName().c_str(),
             info.ProductVersionPart(0), info.ProductVersionPart(1), info.ProductVersionPart(2),
             info.ProductVersionPart(3));
    t.title = title;
    t.build = t.title + L" " + BuildTimeText();
  }
  return t;
}

VersionTitle ComposeVersionTitle() {
  CFileVersionInfo info;
  bool created = info.Create();
  return ComposeVersionTitle(info, created);
}
