/*
 * Loads a file's version resource and copies the fixed record and the named strings into the
 * object. Create clears the old values first, reads the whole resource into a temporary buffer,
 * picks one translation and queries each string under that translation's block. The getters then
 * work from the copies, so they need no file access. After a failed Create they return zeros and
 * empty strings.
 */
#include "encoder/app/fileversioninfo.h"

#include <cwchar>
#include <vector>

namespace {

// Indexed by Key, so the order here must stay that of the enum.
const wchar_t* const kKeys[CFileVersionInfo::kKeyCount] = {
    L"CompanyName",    L"FileDescription",  L"FileVersion",  L"InternalName",
    L"LegalCopyright", L"OriginalFileName", L"ProductName",  L"ProductVersion",
    L"Comments",       L"LegalTrademarks",  L"PrivateBuild", L"SpecialBuild"};

LANGID Language(DWORD entry) { return LOWORD(entry); }
WORD CodePage(DWORD entry) { return HIWORD(entry); }

}  // namespace

const wchar_t* CFileVersionInfo::KeyName(Key key) { return kKeys[key]; }

void CFileVersionInfo::Reset() {
  ZeroMemory(&m_fixed, sizeof(m_fixed));
  for (std::wstring& s : m_strings) s.clear();
  m_block.clear();
}

WORD CFileVersionInfo::ProductVersionPart(int i) const {
  switch (i) {
    case 0:
      return HIWORD(m_fixed.dwProductVersionMS);
    case 1:
      return LOWORD(m_fixed.dwProductVersionMS);
    case 2:
      return HIWORD(m_fixed.dwProductVersionLS);
    // An index outside 0 to 2 gives the last part.
    default:
      return LOWORD(m_fixed.dwProductVersionLS);
  }
}

// The table must hold at least one entry, because the last fallback reads the first one. For user
// 0x0412 and languages 0x0409, 0x0812 there is no exact match, but the low bytes 0x12 agree, so
// the second entry is chosen before English is tried.
DWORD CFileVersionInfo::ChooseTranslation(const DWORD* entries, size_t count, LANGID user) {
  // Scans in table order, so the earlier of two equally good entries wins.
  auto first = [&](auto match) -> const DWORD* {
    for (size_t i = 0; i < count; ++i)
      if (match(Language(entries[i]))) return &entries[i];
    return nullptr;
  };
  const DWORD* found = first([&](LANGID l) { return l == user; });
  if (!found) found = first([&](LANGID l) { return (l & 0xFF) == (user & 0xFF); });
  if (!found) found = first([](LANGID l) { return l == 0; });
  if (!found) found = first([](LANGID l) { return (l & 0xFF) == 0; });
  if (!found) found = first([](LANGID l) { return l == LANG_ENGLISH; });
  if (!found) found = first([](LANGID l) { return (l & 0xFF) == LANG_ENGLISH; });
  if (!found) found = entries;
  return *found;
}

bool CFileVersionInfo::Create() { return Create(std::wstring()); }

bool CFileVersionInfo::Create(const std::wstring& file) {
  Reset();
  std::wstring path = file;
  if (path.empty()) {
    wchar_t self[MAX_PATH] = {};
    DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    // A result of MAX_PATH means the path was cut off, and a cut path would name another file.
    if (n == 0 || n >= MAX_PATH) return false;
    path.assign(self, n);
  }
  DWORD handle = 0;
  DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &handle);
  if (size == 0) return false;
  std::vector<BYTE> data;
  try {
    data.resize(size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!::GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return false;

  void* value = nullptr;
  UINT length = 0;
  // A record of another size is ignored: the fixed fields stay zero and reading goes on.
  if (::VerQueryValueW(data.data(), L"\\", &value, &length) && value &&
      length == sizeof(VS_FIXEDFILEINFO))
    memcpy(&m_fixed, value, sizeof(m_fixed));

  // Without a translation table there is no string block to read.
  if (!::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &value, &length) || !value ||
      length < sizeof(DWORD))
    return true;
  // The length is in bytes, so dividing by the entry size gives the number of translations.
  DWORD chosen = ChooseTranslation(static_cast<const DWORD*>(value), length / sizeof(DWORD),
                                   ::GetUserDefaultLangID());
  wchar_t block[64];
  // The language is written first although it is the low half: entry 0x04E40409 gives
  // "\StringFileInfo\040904E4\".
  swprintf(block, 64, L"\\StringFileInfo\\%04X%04X\\", Language(chosen), CodePage(chosen));
  m_block = block;
  for (int k = 0; k < kKeyCount; ++k) {
    std::wstring query = m_block + kKeys[k];
    // A missing string stays empty and does not make Create fail. The value points into the local
    // buffer, so it is copied here.
    if (::VerQueryValueW(data.data(), query.c_str(), &value, &length) && value && length > 0)
      m_strings[k] = static_cast<const wchar_t*>(value);
  }
  return true;
}
