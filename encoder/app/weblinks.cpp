#include "encoder/app/weblinks.h"

#include <windows.h>

#include <shellapi.h>

#include <cwctype>

#include "fw/profile.h"

namespace {

const wchar_t kDefaultHost[] = L"www.veltrane.com";

// A host name of letters, digits, dots and hyphens (and a port): nothing
// that could turn the address into a path, a command or another scheme.
bool IsPlainHost(const std::wstring& host) {
  if (host.empty() || host.size() > 253 || host.front() == L'.' || host.front() == L'-')
    return false;
  for (wchar_t c : host)
    if (!(iswalnum(c) && c < 128) && c != L'.' && c != L'-' && c != L':') return false;
  return true;
}

std::wstring SettingHost(const wchar_t* entry) {
  fw::Profile profile(L"Veltrane", fw::ProgramName());
  std::wstring host = profile.GetString(L"Settings", entry, kDefaultHost);
  return IsPlainHost(host) ? host : std::wstring(kDefaultHost);
}

}  // namespace

std::wstring MakerHomePage() { return L"https://" + SettingHost(L"HomePageHost") + L"/"; }

std::wstring ProductPage() {
  return L"https://" + SettingHost(L"ProductPageHost") + L"/zephra_encoder/";
}

bool OpenWebPage(const std::wstring& url) {
  HINSTANCE result =
      ::ShellExecuteW(nullptr, nullptr, url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32;
}
