// The main window's title ("Zephra Encoder 1.0.0.1") and build text
// ("Zephra Encoder 1.0.0.1 (Build: Apr  9 2010 17:51:43 )"), from the
// program's version resource and the time the program was built.
#pragma once

#include <string>

class CFileVersionInfo;

struct VersionTitle {
  std::wstring title;
  std::wstring build;
};

// "(Build: Mmm dd yyyy hh:mm:ss )": the day padded with a blank.
std::wstring BuildTimeText();
// From a version reader whose Create succeeded (`created`) or not: the
// built-in texts are kept when the resource could not be read.
VersionTitle ComposeVersionTitle(const CFileVersionInfo& info, bool created);
// Reads the running program's version resource.
VersionTitle ComposeVersionTitle();
