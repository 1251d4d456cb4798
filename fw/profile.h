// Settings of a program in the registry, in the style of profile files:
// HKEY_CURRENT_USER\Software\<company>\<application>\<section>, one value per
// entry. Strings are REG_SZ, numbers REG_DWORD.
#pragma once

#include <windows.h>

#include "fw/text.h"

namespace fw {

class Profile {
 public:
  Profile() = default;
  Profile(tstring company, tstring application)
      : m_company(std::move(company)), m_application(std::move(application)) {}

  void SetCompany(const tstring& company) { m_company = company; }
  void SetApplication(const tstring& application) { m_application = application; }
  // "Software\<company>\<application>" below HKEY_CURRENT_USER.
  tstring KeyPath() const;

  // The stored text, or `def` when the section or entry is missing or not a string.
  tstring GetString(const TCHAR* section, const TCHAR* entry, const tstring& def = tstring()) const;
  bool WriteString(const TCHAR* section, const TCHAR* entry, const tstring& value) const;
  // A stored REG_DWORD, or `def`.
  UINT GetInt(const TCHAR* section, const TCHAR* entry, UINT def) const;
  bool WriteInt(const TCHAR* section, const TCHAR* entry, UINT value) const;

 private:
  tstring SectionPath(const TCHAR* section) const { return KeyPath() + _T("\\") + section; }

  tstring m_company;
  tstring m_application;
};

// The running program file's name without folder and extension.
tstring ProgramName();

}  // namespace fw
