// Reader of the running program file's version resource: the fixed version
// record and the twelve standard strings of the best-matching translation.
#pragma once

#include <windows.h>

#include <string>

class CFileVersionInfo {
 public:
  CFileVersionInfo() { Reset(); }
  virtual ~CFileVersionInfo() = default;

  // Clears the fixed record and every string.
  virtual void Reset();
  // Reads the version resource of the running program file; false when the
  // file has none or it cannot be read.
  bool Create();
  // The same for another file (an empty path: the running program).
  bool Create(const std::wstring& path);

  // The translation chosen from the table `entries` (language in the low,
  // code page in the high 16 bits of each) for the user's language `user`.
  static DWORD ChooseTranslation(const DWORD* entries, size_t count, LANGID user);

  const VS_FIXEDFILEINFO& GetFixedInfo() const { return m_fixed; }
  // The four 16-bit parts of the product version, most significant first.
  WORD ProductVersionPart(int i) const;

  const std::wstring& GetCompanyName() const { return m_strings[kCompanyName]; }
  const std::wstring& GetFileDescription() const { return m_strings[kFileDescription]; }
  const std::wstring& GetFileVersion() const { return m_strings[kFileVersion]; }
  const std::wstring& GetInternalName() const { return m_strings[kInternalName]; }
  const std::wstring& GetLegalCopyright() const { return m_strings[kLegalCopyright]; }
  const std::wstring& GetOriginalFileName() const { return m_strings[kOriginalFileName]; }
  const std::wstring& GetProductName() const { return m_strings[kProductName]; }
  const std::wstring& GetProductVersion() const { return m_strings[kProductVersion]; }
  const std::wstring& GetComments() const { return m_strings[kComments]; }
  const std::wstring& GetLegalTrademarks() const { return m_strings[kLegalTrademarks]; }
  const std::wstring& GetPrivateBuild() const { return m_strings[kPrivateBuild]; }
  const std::wstring& GetSpecialBuild() const { return m_strings[kSpecialBuild]; }
  // The "\StringFileInfo\XXXXXXXX\" block the strings were read from.
  const std::wstring& GetStringBlock() const { return m_block; }

  enum Key {
    kCompanyName,
    kFileDescription,
    kFileVersion,
    kInternalName,
    kLegalCopyright,
    kOriginalFileName,
    kProductName,
    kProductVersion,
    kComments,
    kLegalTrademarks,
    kPrivateBuild,
    kSpecialBuild,
    kKeyCount
  };
  static const wchar_t* KeyName(Key key);

 private:
  VS_FIXEDFILEINFO m_fixed;
  std::wstring m_strings[kKeyCount];
  std::wstring m_block;
};
